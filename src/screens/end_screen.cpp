#include <allegro.h>
#include <cstdio>

#include "rules/engine.h"
#include "files/replay_checks.h"
#include "pictures/text.h"
#include "rules/board_answer.h"
#include "screens/screens.h"

namespace {

constexpr const char* NOT_STORED = "Not stored: ";
constexpr const char* NOT_SENT = "Not sent: ";
constexpr const char* SENDING = "Sending to the board...";
constexpr const char* NEW_BEST = "New best!";
constexpr const char* NAME_EDGES = " ";
// How often the screen looks whether the board has answered.
constexpr int BOARD_LOOK_MS = 100;

// A name without the spaces at its edges, which nobody sees.
std::string trimmed_name(const std::string& name)
{
    const std::size_t first = name.find_first_not_of(NAME_EDGES);
    return first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(NAME_EDGES) - first + 1);
}

// The name less its last character, however many bytes of UTF-8 it takes.
void erase_last_character(std::string& name)
{
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.pop_back();
    if (!name.empty())
        name.pop_back();
}

// "286 frames, 5.7 s"
std::string frames_and_seconds(int frames)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d frames, %.1f s", frames, frames / static_cast<double>(FRAMES_PER_SECOND));
    return text;
}

} // namespace

std::string race_line(int score, int ghost_frames)
{
    const int ahead = score - ghost_frames;
    if (ahead > 0)
        return "You outlasted the ghost by " + frames_and_seconds(ahead);
    if (ahead < 0)
        return "The ghost outlasted you by " + frames_and_seconds(-ahead);
    return "You and the ghost lasted just as long";
}

// The design's footer (the prompt, the score, the best) at the foot, what
// came since above it.
std::vector<std::string> EndScreenText::rows() const
{
    std::vector<std::string> rows;
    if (!race.empty())
        rows.push_back(race);
    rows.insert(rows.end(), notice.begin(), notice.end());
    rows.insert(rows.end(), board.begin(), board.end());
    rows.push_back(END_PROMPT);
    rows.push_back("Final Score: " + std::to_string(score));
    rows.push_back(stored);
    return rows;
}

EndScreen::EndScreen(Screens& screens) : StillScreen(screens) {}

EndScreen::~EndScreen() = default;

// Keys pressed before it shows answer nothing.
ScreenState* EndScreen::begin(Frame& frame, int score, const StoreResult& stored)
{
    frame.drop_waiting_input();
    text_ = EndScreenText{};
    text_.score = score;
    const int best = screens_.checks.check(screens_.replays.best_replay()).trusted_score();
    text_.stored = !stored.stored()    ? NOT_STORED + stored.failure
                   : stored.became_best ? NEW_BEST
                                        : "Best: " + std::to_string(best);
    text_.notice = screens_.replays.take_notice();
    if (screens_.race.on())
        text_.race = race_line(score, screens_.race.ghost_frames);
    submission_.reset();
    sent_name_.clear();
    taken_ = false;
    naming_ = false;
    typed_.clear();
    said_.clear();
    compose_picture();
    return this;
}

// What the screen says of the board: what it or the player's key said last,
// over the offer, the name being typed or the run's way to the board.
std::vector<std::string> EndScreen::board_rows() const
{
    if (screens_.board.empty())
        return {};
    std::vector<std::string> rows;
    if (!said_.empty())
        rows.push_back(said_);
    if (naming_) {
        rows.push_back(END_NAME_PROMPT + shown_text(typed_) + END_NAME_CURSOR);
        rows.push_back(END_NAME_HINT);
    } else {
        rows.push_back(!submission_              ? END_BOARD_OFFER
                       : submission_->answered() ? read_sent_run(submission_->answer(), sent_name_).line
                                                 : SENDING);
    }
    return rows;
}

void EndScreen::compose(BITMAP* target)
{
    blit(picture_.bitmap(), target, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    text_.board = board_rows();
    draw_notice(target, text_.rows(), END_ROWS_BOTTOM);
}

// The name remembered, or the one typed for this game, is sent under at
// once; without one, the player is asked for it, the login name offered.
void EndScreen::send_to_board(const Frame& frame)
{
    if (screens_.board.empty() || submission_ || taken_)
        return;
    const std::string& name = sent_name_.empty() ? screens_.board_name : sent_name_;
    if (!name.empty()) {
        send_under(frame, name);
        return;
    }
    if (typed_.empty())
        typed_ = frame.player_name();
    naming_ = true;
    compose_picture();
}

// Only a run signed with the player's key is sent, so that the name it
// claims is theirs alone; without a usable key the screen says why.
void EndScreen::send_under(const Frame& frame, const std::string& name)
{
    naming_ = false;
    sent_name_ = name;
    const PlayerKey signer = player_key(screens_.replays.folder());
    if (!signer.usable()) {
        said_ = NOT_SENT + signer.problem;
        compose_picture();
        return;
    }
    said_.clear();
    submission_ = frame.send_to_board(screens_.board, name, encode_replay(text_.score, screens_.engine.getRecording()),
                                      signer);
    compose_picture();
}

// A key while the name is typed: Enter sends under it, Escape goes back to
// the offer, Backspace takes back a character; a character is added while
// the name is shorter than a board takes.
void EndScreen::type_name(const Frame& frame, const InputEvent& event)
{
    if (event.is_key(GameKey::ENTER) || event.is_key(GameKey::PAD_ENTER)) {
        const std::string name = trimmed_name(typed_);
        if (!name.empty())
            send_under(frame, name);
        return;
    }
    if (event.is_key(GameKey::ESCAPE)) {
        naming_ = false;
        said_.clear();
    } else if (event.is_key(GameKey::BACKSPACE)) {
        erase_last_character(typed_);
    } else if (event.text && name_characters(typed_) < NAME_MAX_CHARACTERS) {
        typed_ += event.text;
    } else {
        return;
    }
    compose_picture();
}

// The board's answer, once it is in: the rank, and the name remembered for
// later runs; a name refused is asked for again under the board's reason;
// any other answer stands over the offer, for U to try again.
void EndScreen::take_answer()
{
    if (!submission_->answered())
        return;
    const SentRun sent = read_sent_run(submission_->answer(), sent_name_);
    switch (sent.kind) {
    case SentRun::Kind::TAKEN:
        taken_ = true;
        if (sent_name_ != screens_.board_name) {
            screens_.board_name = sent_name_;
            if (screens_.remember_board_name)
                screens_.remember_board_name(sent_name_);
        }
        break;
    case SentRun::Kind::NAME_REFUSED:
        said_ = sent.line;
        naming_ = true;
        typed_ = sent_name_;
        sent_name_.clear();
        submission_.reset();
        break;
    case SentRun::Kind::NOT_TAKEN:
        said_ = sent.line;
        submission_.reset();
        break;
    }
    compose_picture();
}

// The first of R, N and Y pressed answers; U sends the game to the board;
// other keys are passed over. While a name is typed, every key is the
// name's.
ScreenState* EndScreen::update(Frame& frame)
{
    if (submission_ && !taken_)
        take_answer();
    board_look_ = frame.now() + BOARD_LOOK_MS;
    for (const InputEvent& event : frame.events()) {
        if (event.kind != InputEvent::Kind::KEY)
            continue;
        if (naming_) {
            type_name(frame, event);
            continue;
        }
        if (event.is_key(GameKey::U))
            send_to_board(frame);
        if (event.is_key(GameKey::R))
            return screens_.playback.begin_recording(frame);
        if (event.is_key(GameKey::N))
            return nullptr;
        if (event.is_key(GameKey::Y))
            return screens_.after_game(frame);
    }
    return this;
}

// While the board has not answered, the screen looks again now and then.
FrameDue EndScreen::next_frame() const
{
    if (submission_ && !taken_)
        return FrameDue{board_look_, true};
    return StillScreen::next_frame();
}
