#ifndef DISCS_BOARD_VIDEOS_H
#define DISCS_BOARD_VIDEOS_H

// The runs' videos, rendered by the project's renderer (discs-replay
// render, a child process) on first request and kept in the render cache
// folder as ID.mp4. A video to make is a job in the database, so that it is
// made once however many board processes are asked for it: any of them (or
// one that only renders) claims it, renders it into the folder they share
// and ends the job, and each board tells those who asked it once the job is
// over. The queue is bounded: a request beyond it is told to come back
// (503). The renderer writes its output whole or not at all, so the folder
// never holds half a video.
//
// The cache is bounded for the folder as a whole: a video's time is when
// it was last watched, by whichever board (each sets the file's access
// time), and
// past the cache's size the board that adds a video removes those watched
// longest ago, whoever made them (they are made again when asked for). A
// folder removed under the board is made again.
//
// Nobody waits on a thread for a render: whoever asks is told through a
// callback, from the board's own watcher thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "metrics.h"

class Videos {
public:
    // workers renders at once in this process (none: it only asks);
    // queue_limit jobs may wait, across every board on the database.
    Videos(std::string folder, std::string renderer, Database& database, Metrics& metrics, int workers,
           int queue_limit, std::uint64_t cache_bytes);
    ~Videos();

    enum class State { READY, BUSY, FAILED };
    struct Outcome {
        State state = State::BUSY;
        // READY: the video's file; FAILED: why there is none.
        std::string path_or_problem;
    };
    using Told = std::function<void(Outcome)>;

    // Tells `told` of the run's video: at once when it is there or cannot
    // be queued, else once its job is over, or BUSY when that takes too
    // long.
    void video(long long id, Told told);
    // Removes the run's video, if any.
    void forget(long long id);
    // Claims no more jobs, tells those waiting for a render nobody has
    // started that the board is stopping, and waits up to `most` for the
    // renders under way; those still running then are stopped, their
    // partial files removed, their jobs left for another board and their
    // askers told.
    void stop(std::chrono::milliseconds most);

private:
    struct Asker {
        Told told;
        std::chrono::steady_clock::time_point deadline;
    };

    std::string path_of(long long id) const;
    void work();
    void keep_leases();
    void watch();
    // The outcomes of the jobs asked of this board that are over.
    std::vector<std::pair<Told, Outcome>> settled();
    void render_job(long long id);
    std::string render(long long id, const std::vector<unsigned char>& replay);
    // Removes the videos watched longest ago, other than keep, while the
    // folder holds more than the cache's size.
    void bound_cache(long long keep);
    // Sleeps until the deadline or until over() holds, checked at each
    // change in this process; false once it holds.
    bool nap(std::chrono::steady_clock::time_point until, const std::function<bool()>& over);

    std::string folder_;
    std::string renderer_;
    Database& database_;
    Metrics& metrics_;
    long long queue_limit_;
    std::uint64_t cache_bytes_;
    // This process among the boards that claim jobs.
    std::string owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<long long, std::vector<Asker>> asked_;
    // The renders under way here, by run: the renderer's process once
    // started.
    std::map<long long, pid_t> rendering_;
    bool stopping_ = false;
    // The renders under way are to be stopped.
    bool killing_ = false;
    std::vector<std::thread> workers_;
    std::thread lease_keeper_;
    std::thread watcher_;
    std::mutex cache_mutex_;
};

#endif
