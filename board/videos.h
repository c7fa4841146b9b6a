#ifndef DISCS_BOARD_VIDEOS_H
#define DISCS_BOARD_VIDEOS_H

// The runs' videos, rendered by the project's renderer (discs-replay
// render, a child process) on first request and kept in the render cache
// folder as ID.mp4. A bounded pool renders: a few at once, a few more
// waiting, and a request beyond that is told to come back (503). The
// renderer writes its output whole or not at all, so several board
// processes can share the folder. The cache is bounded: past its size the
// videos watched longest ago are removed (they are made again when asked
// for), and a folder removed under the board is made again.
//
// Nobody waits on a thread for a render: whoever asks is told through a
// callback, from the renderer's thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Videos {
public:
    Videos(std::string folder, std::string renderer, int workers, int queue_limit, std::uint64_t cache_bytes);
    ~Videos();

    enum class State { READY, BUSY, FAILED };
    struct Outcome {
        State state = State::BUSY;
        // READY: the video's file; FAILED: why there is none.
        std::string path_or_problem;
    };
    using Told = std::function<void(Outcome)>;

    // Tells `told` of the run's video: at once when it is there or cannot
    // be queued, else once it is rendered from the run's replay (fetched
    // only when it must be rendered).
    void video(long long id, const std::function<std::vector<unsigned char>()>& replay, Told told);
    // Removes the run's video, if any.
    void forget(long long id);
    // Takes no more work, tells those waiting for a render not yet started
    // that the board is stopping, and waits up to `most` for the renders
    // under way; those still running then are stopped, their partial files
    // removed and their askers told.
    void stop(std::chrono::milliseconds most);

private:
    struct Job {
        long long id;
        std::vector<unsigned char> replay;
        std::vector<Told> told;
        pid_t child = 0;
        bool stopped = false;
    };
    struct Cached {
        std::uint64_t bytes = 0;
        // When it was last watched, in the order of watching.
        std::uint64_t watched = 0;
    };

    std::string path_of(long long id) const;
    void work();
    std::string render(Job& job);
    void spawned(Job& job, pid_t child);
    // Under the lock: counts the video as watched now, then removes the
    // least recently watched others while the cache is past its size.
    void watched(long long id, std::uint64_t bytes);
    void load_cache();

    std::string folder_;
    std::string renderer_;
    std::size_t queue_limit_;
    std::uint64_t cache_bytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> waiting_;
    std::map<long long, std::shared_ptr<Job>> jobs_;
    std::size_t running_ = 0;
    std::map<long long, Cached> cache_;
    std::uint64_t cache_total_ = 0;
    std::uint64_t watch_count_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

#endif
