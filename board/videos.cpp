#include "videos.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

extern char** environ;

namespace {

// A job is held by its board this long after it last said it still
// renders; it says so a few times a lease.
constexpr auto LEASE = std::chrono::milliseconds(10000);
constexpr int LEASE_RENEWALS = 5;
// How often an idle worker looks for jobs other boards asked for, and the
// watcher whether the jobs asked of this board are over.
constexpr auto CLAIM_POLL = std::chrono::milliseconds(250);
constexpr auto WAIT_POLL = std::chrono::milliseconds(100);
// The longest a request waits for its video before it is told to come
// back.
constexpr auto VIDEO_WAIT = std::chrono::seconds(60);
constexpr const char* STOPPING = "the board is stopping";

// This process among every board's: its machine, its process and a random
// part, for a process number used again.
std::string owner_name()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(std::random_device{}());
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool write_all(int fd, const std::vector<unsigned char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

// The renderer's last line of complaint, or its status.
std::string problem_of(const std::string& errors, int status)
{
    std::string text = errors;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    auto line = text.rfind('\n');
    text = line == std::string::npos ? text : text.substr(line + 1);
    if (!text.empty())
        return "the video could not be made: " + text;
    return "the video could not be made (renderer status " + std::to_string(status) + ")";
}

// What a board killed while it rendered leaves: the replay it handed the
// renderer. Another board process on a shared folder may be rendering from
// a new one, so only those older than any render are removed.
void remove_stale_replays(const std::string& folder)
{
    constexpr auto STALE = std::chrono::minutes(10);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] != '.' || name.find(".rep-") == std::string::npos)
            continue;
        auto written = std::filesystem::last_write_time(entry.path(), error);
        if (!error && std::filesystem::file_time_type::clock::now() - written > STALE)
            std::filesystem::remove(entry.path(), error);
    }
}

// What a stopped render leaves: the renderer's partial output, named as
// its safe files name theirs, a hidden file that begins with the video's
// name.
void remove_partial_output(const std::string& folder, const std::string& video_name)
{
    std::string prefix = "." + video_name + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), error);
    }
}

std::string cannot_make(const std::string& why)
{
    return "the video could not be made: " + why;
}

} // namespace

Videos::Videos(std::string folder, std::string renderer, Database& database, Metrics& metrics, int workers,
               int queue_limit, std::uint64_t cache_bytes)
    : folder_(std::move(folder)), renderer_(std::move(renderer)), database_(database), metrics_(metrics),
      queue_limit_(queue_limit),
      cache_bytes_(cache_bytes), owner_(owner_name())
{
    remove_stale_replays(folder_);
    bound_cache(0);
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
    if (workers > 0)
        lease_keeper_ = std::thread([this] { keep_leases(); });
    watcher_ = std::thread([this] { watch(); });
}

Videos::~Videos()
{
    stop(std::chrono::milliseconds(0));
}

std::string Videos::path_of(long long id) const
{
    return folder_ + "/" + std::to_string(id) + ".mp4";
}

bool Videos::nap(std::chrono::steady_clock::time_point until, const std::function<bool()>& over)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_until(lock, until, over);
}

// The files' access times are the cache's order, shared by every board on
// the folder: the last watching, or the making.
void Videos::bound_cache(long long keep)
{
    std::lock_guard<std::mutex> lock(cache_mutex_);
    std::vector<std::pair<std::pair<long long, long long>, std::pair<std::string, std::uint64_t>>> found;
    std::uint64_t total = 0;
    std::error_code error;
    const std::string kept = std::to_string(keep) + ".mp4";
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        std::string name = entry.path().filename().string();
        auto dot = name.find(".mp4");
        struct stat st;
        if (dot == 0 || dot == std::string::npos || dot + 4 != name.size()
            || name.find_first_not_of("0123456789") != dot || stat(entry.path().c_str(), &st) != 0)
            continue;
        auto bytes = static_cast<std::uint64_t>(st.st_size);
        total += bytes;
        if (name != kept)
            found.push_back({{st.st_atim.tv_sec, st.st_atim.tv_nsec}, {entry.path().string(), bytes}});
    }
    std::sort(found.begin(), found.end());
    // A file being sent stays readable to its reader until it is done.
    for (auto it = found.begin(); it != found.end() && total > cache_bytes_; ++it) {
        unlink(it->second.first.c_str());
        total -= it->second.second;
    }
}

void Videos::video(long long id, Told told)
{
    std::string path = path_of(id);
    if (exists(path)) {
        // Watched now, for every board's cache: the file's access time,
        // which leaves its modification time, and so its ETag, as made.
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        told({State::READY, path});
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        lock.unlock();
        told({});
        return;
    }
    bool asked_already = asked_.count(id) > 0;
    lock.unlock();
    if (!asked_already && !database_.render_job(id).pending && !database_.request_render(id, queue_limit_)) {
        told({});
        return;
    }
    lock.lock();
    asked_[id].push_back({std::move(told), std::chrono::steady_clock::now() + VIDEO_WAIT});
    changed_.notify_all();
}

void Videos::forget(long long id)
{
    std::lock_guard<std::mutex> lock(cache_mutex_);
    unlink(path_of(id).c_str());
}

void Videos::stop(std::chrono::milliseconds most)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_ && workers_.empty() && !watcher_.joinable())
            return;
        stopping_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, most, [this] { return rendering_.empty(); });
        killing_ = true;
        changed_.notify_all();
        for (auto& [id, child] : rendering_)
            if (child > 0)
                kill(child, SIGKILL);
    }
    for (auto& worker : workers_)
        worker.join();
    workers_.clear();
    if (lease_keeper_.joinable())
        lease_keeper_.join();
    if (watcher_.joinable())
        watcher_.join();
}

void Videos::work()
{
    do {
        try {
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (stopping_)
                        return;
                }
                auto id = database_.claim_render(owner_, LEASE);
                if (!id)
                    break;
                render_job(*id);
            }
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "discs-board: render jobs: %s\n", e.what());
        }
    } while (nap(std::chrono::steady_clock::now() + CLAIM_POLL, [this] { return stopping_; }));
}

// The leases of this process's jobs, renewed while it lives and, once it
// stops, until its renders under way are over: a render that outlasts a
// lease after SIGTERM is still this board's, and those waiting on it are
// answered with its video. A board that dies lets them run out, and
// another board claims its jobs.
void Videos::keep_leases()
{
    while (nap(std::chrono::steady_clock::now() + LEASE / LEASE_RENEWALS,
               [this] { return killing_ || (stopping_ && rendering_.empty()); })) {
        try {
            database_.renew_renders(owner_, LEASE);
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "discs-board: render jobs: %s\n", e.what());
        }
    }
}

std::vector<std::pair<Videos::Told, Videos::Outcome>> Videos::settled()
{
    std::vector<long long> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, askers] : asked_)
            ids.push_back(id);
    }
    std::map<long long, Outcome> over;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping = stopping_;
    }
    for (long long id : ids) {
        RenderJob job;
        try {
            job = database_.render_job(id);
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "discs-board: render jobs: %s\n", e.what());
            return {};
        }
        // The job ends once its board is done with the video, its replay
        // file removed.
        if (!job.pending)
            over[id] = exists(path_of(id)) ? Outcome{State::READY, path_of(id)}
                       : job.problem.empty()
                           ? Outcome{State::FAILED, cannot_make("it was removed as soon as it was made")}
                           : Outcome{State::FAILED, job.problem};
        // A stopping board still answers those waiting for a render under
        // way, its own or another's.
        else if (stopping && !job.held)
            over[id] = Outcome{State::FAILED, STOPPING};
    }
    std::vector<std::pair<Told, Outcome>> tell;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = asked_.begin(); it != asked_.end();) {
        auto outcome = over.find(it->first);
        auto& askers = it->second;
        for (auto asker = askers.begin(); asker != askers.end();) {
            if (outcome != over.end() || now >= asker->deadline) {
                tell.emplace_back(std::move(asker->told), outcome != over.end() ? outcome->second : Outcome{});
                asker = askers.erase(asker);
            } else {
                ++asker;
            }
        }
        it = askers.empty() ? asked_.erase(it) : std::next(it);
    }
    return tell;
}

// Tells the askers of this board of their jobs: when this board's own
// render is done, else as the database says, every WAIT_POLL. Once the
// board stops and its renders are over, everyone left is told.
void Videos::watch()
{
    for (;;) {
        for (auto& [told, outcome] : settled())
            told(outcome);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_ && rendering_.empty() && asked_.empty())
            return;
        if (stopping_ && rendering_.empty() && killing_) {
            auto left = std::move(asked_);
            asked_.clear();
            lock.unlock();
            for (auto& [id, askers] : left)
                for (auto& asker : askers)
                    asker.told(exists(path_of(id)) ? Outcome{State::READY, path_of(id)} : Outcome{State::FAILED, STOPPING});
            return;
        }
        changed_.wait_for(lock, WAIT_POLL);
    }
}

void Videos::render_job(long long id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rendering_[id] = 0;
    }
    std::string problem;
    bool stopped = false;
    if (!exists(path_of(id))) {
        auto start = std::chrono::steady_clock::now();
        auto replay = database_.replay(id);
        problem = replay ? render(id, *replay) : cannot_make("the run was removed");
        auto took_time = std::chrono::steady_clock::now() - start;
        std::chrono::duration<double> took = took_time;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped = killing_;
        }
        if (stopped)
            remove_partial_output(folder_, std::to_string(id) + ".mp4");
        else if (problem.empty())
            std::printf("discs-board: run %lld: video made in %.2f s\n", id, took.count());
        if (!stopped && problem.empty())
            metrics_.rendered(took_time);
        else
            std::printf("discs-board: run %lld: %s\n", id, problem.c_str());
        std::fflush(stdout);
    }
    try {
        // A render stopped with the board is left for another board.
        if (stopped && !exists(path_of(id)))
            database_.release_render(id, owner_);
        else
            database_.finish_render(id, owner_, problem);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "discs-board: render jobs: %s\n", e.what());
    }
    if (problem.empty())
        bound_cache(id);
    std::lock_guard<std::mutex> lock(mutex_);
    rendering_.erase(id);
    changed_.notify_all();
}

// The replay goes to the renderer as a file of its own beside the video, so
// that nothing is left anywhere else when the board is killed.
std::string Videos::render(long long id, const std::vector<unsigned char>& replay)
{
    // Made again when it was removed under the board.
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    std::string replay_path = folder_ + "/." + std::to_string(id) + ".rep-XXXXXX";
    int fd = mkstemp(replay_path.data());
    if (fd < 0)
        return cannot_make(std::strerror(errno));
    bool written = write_all(fd, replay);
    int write_error = errno;
    close(fd);
    if (!written) {
        unlink(replay_path.c_str());
        return cannot_make(std::strerror(write_error));
    }
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        unlink(replay_path.c_str());
        return cannot_make(std::strerror(errno));
    }
    std::string out = path_of(id);
    std::string command = "render";
    char* args[] = {const_cast<char*>(renderer_.c_str()), command.data(), replay_path.data(), out.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawn_error = posix_spawn(&child, renderer_.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    if (spawn_error == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        rendering_[id] = child;
        if (killing_)
            kill(child, SIGKILL);
    }
    std::string complaint = spawn_error == 0 ? read_all(errors[0]) : std::string(std::strerror(spawn_error)) + "\n";
    close(errors[0]);
    int status = 0;
    if (spawn_error == 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rendering_[id] = 0;
    }
    unlink(replay_path.c_str());
    bool rendered = spawn_error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && exists(out);
    return rendered ? std::string() : problem_of(complaint, status);
}
