#include "videos.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <cstring>

extern char** environ;

namespace {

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

Videos::Videos(std::string folder, std::string renderer, int workers, int queue_limit)
    : folder_(std::move(folder)), renderer_(std::move(renderer)), queue_limit_(static_cast<std::size_t>(queue_limit))
{
    remove_stale_replays(folder_);
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

Videos::~Videos()
{
    stop();
}

std::string Videos::path_of(long long id) const
{
    return folder_ + "/" + std::to_string(id) + ".mp4";
}

Videos::Outcome Videos::video(long long id, const std::function<std::vector<unsigned char>()>& replay,
                              std::chrono::seconds wait)
{
    std::string path = path_of(id);
    if (exists(path))
        return {State::READY, path};
    auto bytes = replay();
    std::unique_lock<std::mutex> lock(mutex_);
    // Rendered while the replay was fetched.
    if (exists(path))
        return {State::READY, path};
    auto& job = jobs_[id];
    if (!job) {
        if (stopping_ || waiting_.size() >= queue_limit_) {
            jobs_.erase(id);
            return {};
        }
        job = std::make_shared<Job>(Job{id, std::move(bytes), false, {}});
        waiting_.push_back(job);
        changed_.notify_all();
    }
    auto mine = job;
    if (!changed_.wait_for(lock, wait, [&] { return mine->done; }))
        return {};
    if (!mine->problem.empty())
        return {State::FAILED, mine->problem};
    return {State::READY, path};
}

void Videos::forget(long long id)
{
    unlink(path_of(id).c_str());
}

void Videos::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && workers_.empty())
            return;
        stopping_ = true;
        for (auto& job : waiting_) {
            job->done = true;
            job->problem = "the board is stopping";
            jobs_.erase(job->id);
        }
        waiting_.clear();
        changed_.notify_all();
    }
    for (auto& worker : workers_)
        worker.join();
    workers_.clear();
}

void Videos::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty())
            return;
        auto job = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        std::string problem = render(*job);
        lock.lock();
        job->problem = problem;
        job->done = true;
        jobs_.erase(job->id);
        changed_.notify_all();
    }
}

// The replay goes to the renderer as a file of its own beside the video, so
// that nothing is left anywhere else when the board is killed.
std::string Videos::render(const Job& job) const
{
    std::string replay_path = folder_ + "/." + std::to_string(job.id) + ".rep-XXXXXX";
    int fd = mkstemp(replay_path.data());
    if (fd < 0)
        return std::string("the video could not be made: ") + std::strerror(errno);
    bool written = write_all(fd, job.replay);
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
    std::string out = path_of(job.id);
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
