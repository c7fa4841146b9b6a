#include "videos.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
// How often an idle worker looks for jobs other boards asked for, and a
// request for a video whether it is made.
constexpr auto CLAIM_POLL = std::chrono::milliseconds(250);
constexpr auto WAIT_POLL = std::chrono::milliseconds(100);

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

} // namespace

Videos::Videos(std::string folder, std::string renderer, Database& database, int workers, int queue_limit)
    : folder_(std::move(folder)), renderer_(std::move(renderer)), database_(database), queue_limit_(queue_limit),
      owner_(owner_name())
{
    remove_stale_replays(folder_);
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
    if (workers > 0)
        lease_keeper_ = std::thread([this] { keep_leases(); });
}

Videos::~Videos()
{
    stop();
}

std::string Videos::path_of(long long id) const
{
    return folder_ + "/" + std::to_string(id) + ".mp4";
}

bool Videos::nap(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, until, [this] { return stopping_; });
    return !stopping_;
}

bool Videos::stopping()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

Videos::Outcome Videos::video(long long id, std::chrono::seconds wait)
{
    std::string path = path_of(id);
    if (exists(path))
        return {State::READY, path};
    auto deadline = std::chrono::steady_clock::now() + wait;
    // Whether this request saw the job waiting or being made: then a
    // failure is its answer; a new request tries a failed render again.
    bool waited = false;
    for (;;) {
        RenderJob job = database_.render_job(id);
        // The job ends once its board is done with the video, its replay
        // file removed.
        if (!job.pending) {
            if (exists(path))
                return {State::READY, path};
            if (waited)
                return {State::FAILED, job.problem.empty() ? "the video could not be made: it was removed as soon as made"
                                                           : job.problem};
            if (stopping() || !database_.request_render(id, queue_limit_))
                return {};
            changed_.notify_all();
        }
        // A stopping board still answers those waiting for a render under
        // way, its own or another's, but asks for none.
        if (stopping() && job.pending && !job.held)
            return {};
        waited = true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return {};
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, std::min(deadline, now + WAIT_POLL));
    }
}

void Videos::forget(long long id)
{
    unlink(path_of(id).c_str());
}

void Videos::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (auto& worker : workers_)
        worker.join();
    workers_.clear();
    if (lease_keeper_.joinable())
        lease_keeper_.join();
}

void Videos::work()
{
    do {
        try {
            while (auto id = database_.claim_render(owner_, LEASE))
                render_job(*id);
        } catch (const DatabaseUnavailable& e) {
            std::fprintf(stderr, "discs-board: render jobs: %s\n", e.what());
        }
    } while (nap(std::chrono::steady_clock::now() + CLAIM_POLL));
}

// The leases of this process's jobs, renewed while it lives; a board that
// dies lets them run out, and another board claims its jobs.
void Videos::keep_leases()
{
    while (nap(std::chrono::steady_clock::now() + LEASE / LEASE_RENEWALS)) {
        try {
            database_.renew_renders(owner_, LEASE);
        } catch (const DatabaseUnavailable& e) {
            std::fprintf(stderr, "discs-board: render jobs: %s\n", e.what());
        }
    }
}

void Videos::render_job(long long id)
{
    std::string problem;
    if (!exists(path_of(id))) {
        auto start = std::chrono::steady_clock::now();
        auto replay = database_.replay(id);
        problem = replay ? render(id, *replay) : "the video could not be made: the run was removed";
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (problem.empty())
            std::printf("discs-board: run %lld: video made in %.2f s\n", id, took.count());
        else
            std::printf("discs-board: run %lld: %s\n", id, problem.c_str());
        std::fflush(stdout);
    }
    database_.finish_render(id, owner_, problem);
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

// The replay goes to the renderer as a file of its own beside the video, so
// that nothing is left anywhere else when the board is killed.
std::string Videos::render(long long id, const std::vector<unsigned char>& replay) const
{
    std::string replay_path = folder_ + "/." + std::to_string(id) + ".rep-XXXXXX";
    int fd = mkstemp(replay_path.data());
    if (fd < 0)
        return std::string("the video could not be made: ") + std::strerror(errno);
    bool written = write_all(fd, replay);
    int write_error = errno;
    close(fd);
    if (!written) {
        unlink(replay_path.c_str());
        return std::string("the video could not be made: ") + std::strerror(write_error);
    }
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        unlink(replay_path.c_str());
        return std::string("the video could not be made: ") + std::strerror(errno);
    }
    std::string out = path_of(id);
    std::string command = "render";
    char* args[] = {const_cast<char*>(renderer_.c_str()), command.data(), replay_path.data(), out.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawn(&child, renderer_.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    std::string complaint = spawned == 0 ? read_all(errors[0]) : std::string(std::strerror(spawned)) + "\n";
    close(errors[0]);
    int status = 0;
    if (spawned == 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    unlink(replay_path.c_str());
    bool rendered = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && exists(out);
    return rendered ? std::string() : problem_of(complaint, status);
}
