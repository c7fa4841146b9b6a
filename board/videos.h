#ifndef DISCS_BOARD_VIDEOS_H
#define DISCS_BOARD_VIDEOS_H

// The runs' videos, rendered by the project's renderer (discs-replay
// render, a child process) on first request and kept in the render cache
// folder as ID.mp4. A bounded pool renders: a few at once, a few more
// waiting, and a request beyond that is told to come back (503). The
// renderer writes its output whole or not at all, so several board
// processes can share the folder.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class Videos {
public:
    Videos(std::string folder, std::string renderer, int workers, int queue_limit);
    ~Videos();

    enum class State { READY, BUSY, FAILED };
    struct Outcome {
        State state = State::BUSY;
        // READY: the video's file; FAILED: why there is none.
        std::string path_or_problem;
    };

    // The run's video, rendered from its replay (fetched only when it must
    // be rendered) when there is none yet, waiting up to `wait` for it.
    Outcome video(long long id, const std::function<std::vector<unsigned char>()>& replay,
                  std::chrono::seconds wait);
    // Removes the run's video, if any.
    void forget(long long id);
    // Takes no more work, drops what has not started and waits for the
    // renders under way.
    void stop();

private:
    struct Job {
        long long id;
        std::vector<unsigned char> replay;
        bool done = false;
        std::string problem;
    };

    std::string path_of(long long id) const;
    void work();
    std::string render(const Job& job) const;

    std::string folder_;
    std::string renderer_;
    std::size_t queue_limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> waiting_;
    std::map<long long, std::shared_ptr<Job>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

#endif
