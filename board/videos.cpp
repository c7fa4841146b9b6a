#include "videos.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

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

Videos::Videos(std::string folder, std::string renderer, int workers, int queue_limit, std::uint64_t cache_bytes)
    : folder_(std::move(folder)), renderer_(std::move(renderer)), queue_limit_(static_cast<std::size_t>(queue_limit)),
      cache_bytes_(cache_bytes)
{
    remove_stale_replays(folder_);
    load_cache();
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

Videos::~Videos()
{
    stop(std::chrono::milliseconds(0));
}

std::string Videos::path_of(long long id) const
{
    return folder_ + "/" + std::to_string(id) + ".mp4";
}

// The videos already made, in the order they were made: the first
// watching order this process knows.
void Videos::load_cache()
{
    std::vector<std::pair<std::filesystem::file_time_type, std::pair<long long, std::uint64_t>>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        std::string name = entry.path().filename().string();
        auto dot = name.find(".mp4");
        if (dot == 0 || dot == std::string::npos || dot + 4 != name.size()
            || name.find_first_not_of("0123456789") != dot)
            continue;
        std::error_code ignored;
        auto bytes = entry.file_size(ignored);
        auto written = entry.last_write_time(ignored);
        found.push_back({written, {std::stoll(name.substr(0, dot)), static_cast<std::uint64_t>(bytes)}});
    }
    std::sort(found.begin(), found.end());
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [written, video] : found)
        watched(video.first, video.second);
}

void Videos::watched(long long id, std::uint64_t bytes)
{
    Cached& entry = cache_[id];
    cache_total_ = cache_total_ - entry.bytes + bytes;
    entry.bytes = bytes;
    entry.watched = ++watch_count_;
    while (cache_total_ > cache_bytes_ && cache_.size() > 1) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->first != id && (oldest == cache_.end() || it->second.watched < oldest->second.watched))
                oldest = it;
        // A file being sent stays readable to its reader until it is done.
        unlink(path_of(oldest->first).c_str());
        cache_total_ -= oldest->second.bytes;
        cache_.erase(oldest);
    }
}

void Videos::video(long long id, const std::function<std::vector<unsigned char>()>& replay, Told told)
{
    std::string path = path_of(id);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            watched(id, static_cast<std::uint64_t>(st.st_size));
        }
        told({State::READY, path});
        return;
    }
    auto bytes = replay();
    std::unique_lock<std::mutex> lock(mutex_);
    // Rendered while the replay was fetched.
    if (exists(path)) {
        lock.unlock();
        told({State::READY, path});
        return;
    }
    auto& job = jobs_[id];
    if (!job) {
        if (stopping_ || waiting_.size() >= queue_limit_) {
            jobs_.erase(id);
            lock.unlock();
            told({});
            return;
        }
        job = std::make_shared<Job>();
        job->id = id;
        job->replay = std::move(bytes);
        waiting_.push_back(job);
        changed_.notify_all();
    }
    job->told.push_back(std::move(told));
}

void Videos::forget(long long id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unlink(path_of(id).c_str());
    auto entry = cache_.find(id);
    if (entry != cache_.end()) {
        cache_total_ -= entry->second.bytes;
        cache_.erase(entry);
    }
}

void Videos::stop(std::chrono::milliseconds most)
{
    std::vector<std::shared_ptr<Job>> dropped;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_ && workers_.empty())
            return;
        stopping_ = true;
        for (auto& job : waiting_) {
            dropped.push_back(job);
            jobs_.erase(job->id);
        }
        waiting_.clear();
        changed_.notify_all();
    }
    for (auto& job : dropped)
        for (auto& told : job->told)
            told({State::FAILED, "the board is stopping"});
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, most, [this] { return running_ == 0; });
        for (auto& [id, job] : jobs_) {
            job->stopped = true;
            if (job->child > 0)
                kill(job->child, SIGKILL);
        }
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
        ++running_;
        lock.unlock();
        std::string problem = render(*job);
        lock.lock();
        if (job->stopped) {
            remove_partial_output(folder_, std::to_string(job->id) + ".mp4");
            problem = "the board is stopping";
        }
        struct stat st;
        if (problem.empty() && stat(path_of(job->id).c_str(), &st) == 0)
            watched(job->id, static_cast<std::uint64_t>(st.st_size));
        jobs_.erase(job->id);
        --running_;
        changed_.notify_all();
        lock.unlock();
        Outcome outcome = problem.empty() ? Outcome{State::READY, path_of(job->id)} : Outcome{State::FAILED, problem};
        for (auto& told : job->told)
            told(outcome);
        lock.lock();
    }
}

void Videos::spawned(Job& job, pid_t child)
{
    std::lock_guard<std::mutex> lock(mutex_);
    job.child = child;
    if (job.stopped)
        kill(child, SIGKILL);
}

// The replay goes to the renderer as a file of its own beside the video, so
// that nothing is left anywhere else when the board is killed.
std::string Videos::render(Job& job)
{
    // Made again when it was removed under the board.
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    std::string replay_path = folder_ + "/." + std::to_string(job.id) + ".rep-XXXXXX";
    int fd = mkstemp(replay_path.data());
    if (fd < 0)
        return cannot_make(std::strerror(errno));
    bool written = write_all(fd, job.replay);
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
    std::string out = path_of(job.id);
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
    if (spawn_error == 0)
        spawned(job, child);
    std::string complaint = spawn_error == 0 ? read_all(errors[0]) : std::string(std::strerror(spawn_error)) + "\n";
    close(errors[0]);
    int status = 0;
    if (spawn_error == 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.child = 0;
    }
    unlink(replay_path.c_str());
    bool rendered = spawn_error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && exists(out);
    return rendered ? std::string() : problem_of(complaint, status);
}
