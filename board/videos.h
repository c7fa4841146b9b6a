#ifndef DISCS_BOARD_VIDEOS_H
#define DISCS_BOARD_VIDEOS_H

// The runs' videos, rendered by the project's renderer (discs-replay
// render, a child process) on first request and kept in the render cache
// folder as ID.mp4. A video to make is a job in the database, so that it is
// made once however many board processes are asked for it: any of them (or
// one that only renders) claims it, renders it into the shared folder and
// ends the job; those asked wait for the file. A bounded queue: a request
// beyond it is told to come back (503). The renderer writes its output
// whole or not at all, so the folder never holds half a video.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database.h"

class Videos {
public:
    // workers renders at once in this process (none: it only asks);
    // queue_limit jobs may wait, across every board on the database.
    Videos(std::string folder, std::string renderer, Database& database, int workers, int queue_limit);
    ~Videos();

    enum class State { READY, BUSY, FAILED };
    struct Outcome {
        State state = State::BUSY;
        // READY: the video's file; FAILED: why there is none.
        std::string path_or_problem;
    };

    // The run's video, asked for when there is none yet, waiting up to
    // `wait` for it.
    Outcome video(long long id, std::chrono::seconds wait);
    // Removes the run's video, if any.
    void forget(long long id);
    // Claims no more jobs and waits for the renders under way.
    void stop();

private:
    std::string path_of(long long id) const;
    void work();
    void keep_leases();
    void render_job(long long id);
    std::string render(long long id, const std::vector<unsigned char>& replay) const;
    // Sleeps until the deadline or a change in this process; false once
    // stopping.
    bool nap(std::chrono::steady_clock::time_point until);
    bool stopping();

    std::string folder_;
    std::string renderer_;
    Database& database_;
    long long queue_limit_;
    // This process among the boards that claim jobs.
    std::string owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::thread lease_keeper_;
};

#endif
