"""The real game's title music as the sound system gets it. Without a sound
card (ALSA asked for, none there) the game starts, shows its title screen
and quits as usual, and the sound system prints nothing. Through SDL's disk
driver, which writes what would be heard into a file in real time (silence
included, as long as the device is open): the music sounds while the title
screen is up and stops with it, and nothing sounds without the music file.
M silences it, says so on the screen, and is remembered for the next start,
as --mute is."""

import array
import os
import sys
import tempfile

from harness import GLYPH_WIDTH, WIDTH, Game, asset, run_checks, title_screen, wait_until
from harness import FACTS

MUSIC = asset("TITLE_MUSIC")
RATE = 44100
BYTES_PER_FRAME = 4  # 16-bit stereo
# Any tune is far louder than this; silence is exactly 0.
AUDIBLE_RMS = 300
TITLE_SECONDS = 1.5
# What the mixer and the driver had in hand when the key came.
STOP_MARGIN_SECONDS = 0.3
SILENT_SECONDS = 1.0


def not_title(screen):
    return not title_screen(screen)


def seconds(n):
    return int(n * RATE) * BYTES_PER_FRAME


def output_size(path):
    return os.path.getsize(path) // BYTES_PER_FRAME * BYTES_PER_FRAME if os.path.exists(path) else 0


def wait_for_output(game, path, size):
    wait_until(lambda: output_size(path) >= size, f"{size} bytes of sound output", every=0.05, process=game.proc,
               detail=lambda: f"the sound output stopped at {output_size(path)} bytes")


def rms(path, start, end):
    samples = array.array("h")
    with open(path, "rb") as f:
        f.seek(start)
        samples.frombytes(f.read(end - start))
    if sys.byteorder != "little":
        samples.byteswap()
    return (sum(s * s for s in samples) / max(1, len(samples))) ** 0.5


def session(env, omit=()):
    """Title screen for a while, the menu, Quit; returns (status, stderr, the
    output's size when the title screen was first seen and when its key came)."""
    game = Game(env=env, omit=omit)
    try:
        game.wait_for(title_screen, "the title screen")
        output = env.get("SDL_DISKAUDIOFILE")
        shown = key_at = None
        if output:
            shown = output_size(output)
            wait_for_output(game, output, shown + seconds(TITLE_SECONDS))
            key_at = output_size(output)
        game.key("space")
        game.wait_for(not_title, "the menu")
        if output:
            wait_for_output(game, output, key_at + seconds(STOP_MARGIN_SECONDS + SILENT_SECONDS))
        status, _, err = game.quit_from_menu()
        return status, err, shown, key_at
    finally:
        game.kill()


def no_sound_card(_):
    status, err, _, _ = session({"SDL_AUDIODRIVER": "alsa"})
    assert status == 0 and err == "", (status, err)


def heard_file(folder):
    return os.path.join(folder, "heard.raw")


def music_only_while_the_title_is_up(folder):
    output = heard_file(folder)
    # The disk driver announces itself on standard error.
    status, _, shown, key_at = session({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": output})
    assert status == 0, status
    title_rms = rms(output, shown, key_at)
    assert title_rms > AUDIBLE_RMS, f"the title screen is silent (rms {title_rms:.0f})"
    after = rms(output, key_at + seconds(STOP_MARGIN_SECONDS), output_size(output))
    assert after == 0, f"music after the title screen (rms {after:.0f})"


def no_music_file(folder):
    output = heard_file(folder)
    status, _, _, _ = session({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": output}, omit={MUSIC})
    assert status == 0, status
    heard = rms(output, 0, output_size(output))
    assert heard == 0, f"something sounds without the music file (rms {heard:.0f})"


# Where the sound notice stands: the top right corner.
NOTICE_TOP = 5
NOTICE_RIGHT = WIDTH - 8


def notice_shown(said):
    """Whether the sound notice says said, on any screen."""
    centre = NOTICE_RIGHT - GLYPH_WIDTH * len(said) // 2
    return lambda screen: screen.shows_text(said, NOTICE_TOP, centre=centre)


def settings_text(game):
    for folder in (os.path.join(game.folder, "config", "discs"), game.replays):
        path = os.path.join(folder, FACTS.files.settings)
        if os.path.exists(path):
            with open(path) as f:
                return f.read()
    return ""


def silent_title(game, output):
    """The title screen's music is silent for a while; returns where the
    output stands."""
    game.wait_for(title_screen, "the title screen")
    start = output_size(output) + seconds(STOP_MARGIN_SECONDS)
    wait_for_output(game, output, start + seconds(SILENT_SECONDS))
    heard = rms(output, start, output_size(output))
    assert heard == 0, f"the music sounds (rms {heard:.0f})"


def muted_game(folder, args=()):
    output = heard_file(folder)
    env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": output, "XDG_CONFIG_HOME": os.path.join(folder, "config")}
    return Game(env=env, folder=folder, args=args), output


def m_mutes_and_is_remembered(folder):
    game, output = muted_game(folder)
    try:
        game.wait_for(title_screen, "the title screen")
        shown = output_size(output)
        wait_for_output(game, output, shown + seconds(TITLE_SECONDS))
        assert rms(output, shown, output_size(output)) > AUDIBLE_RMS, "no music before M"
        game.key("m")
        said = "Music off"
        game.wait_for(notice_shown(said), f"{said!r} on the screen", timeout=5)
        # The title stands still, waiting for a key: the notice goes from it
        # all the same, and the title shows whole again.
        game.wait_for(lambda s: not notice_shown(said)(s) and title_screen(s), f"{said!r} gone from the title",
                      timeout=5)
        silent_title(game, output)
        game.key("space")
        game.wait_for(not_title, "the menu")
        status, _, _ = game.quit_from_menu()
        assert status == 0, status
        assert "music=off" in settings_text(game), settings_text(game)
    finally:
        game.kill()
    game, output = muted_game(folder)
    try:
        silent_title(game, output)
    finally:
        game.kill()


def mute_on_the_command_line(folder):
    game, output = muted_game(folder, args=("--mute",))
    try:
        silent_title(game, output)
        game.key("space")
        game.wait_for(not_title, "the menu")
        status, _, _ = game.quit_from_menu()
        assert status == 0 and "music=off" in settings_text(game), (status, settings_text(game))
    finally:
        game.kill()


def main():
    checks = [no_sound_card, music_only_while_the_title_is_up, no_music_file, m_mutes_and_is_remembered,
              mute_on_the_command_line]
    return run_checks(checks, lambda: tempfile.TemporaryDirectory(prefix="discs-sound-"))


if __name__ == "__main__":
    sys.exit(main())
