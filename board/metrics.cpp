/*
 * Counts answered requests by route, method and status, and sorts check and render times into
 * histograms, then writes it all out as one text page. Each request's target is first cut down to
 * a known route, so the map of counts grows only with known labels and the statuses answered. The
 * request map and each histogram have a mutex of their own, so the page is not one snapshot of a
 * single moment.
 */
#include "metrics.h"

#include <cctype>
#include <cstdio>

namespace {

// Seventeen significant digits let a double be read back exactly, at the price of 0.1 being
// written as 0.10000000000000001.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string header(const std::string& name, const char* type, const char* help)
{
    return "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

double seconds_of(std::chrono::steady_clock::duration took)
{
    return std::chrono::duration<double>(took).count();
}

} // namespace

// The counts are sized from bounds_, not from the moved-from parameter; this relies on bounds_
// being declared before counts_ in the class.
Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size(), 0) {}

void Histogram::observe(double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Buckets are cumulative, so there is no break at the first match: 0.003 s leaves 0.001 and
    // 0.0025 alone and adds to 0.005 and every larger bound.
    for (std::size_t i = 0; i < bounds_.size(); ++i)
        if (seconds <= bounds_[i])
            ++counts_[i];
    ++count_;
    sum_ += seconds;
}

std::string Histogram::text(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (std::size_t i = 0; i < bounds_.size(); ++i)
        out += name + "_bucket{le=\"" + number(bounds_[i]) + "\"} " + std::to_string(counts_[i]) + "\n";
    // A time above the last bound is in no stored bucket and shows up only here, where the bucket
    // equals the total count.
    out += name + "_bucket{le=\"+Inf\"} " + std::to_string(count_) + "\n";
    out += name + "_sum " + number(sum_) + "\n";
    out += name + "_count " + std::to_string(count_) + "\n";
    return out;
}

// A check takes milliseconds (a whole game some 15); a render seconds to
// a minute or two.
Metrics::Metrics(std::set<std::string> routes)
    : routes_(std::move(routes)), checks_({0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1}),
      renders_({0.5, 1, 2.5, 5, 10, 25, 50, 100, 250})
{
}

// Drops the query, then puts ID for digits that follow a slash: "/runs/12.mp4?x" becomes
// "/runs/ID.mp4", while the 4 in "mp4" stays.
std::string Metrics::route_of(const std::string& target) const
{
    std::string path = target.substr(0, target.find('?'));
    std::string route;
    // A number that begins a part of the path is an id.
    for (std::size_t i = 0; i < path.size();) {
        if (i > 0 && path[i - 1] == '/' && std::isdigit(static_cast<unsigned char>(path[i]))) {
            route += "ID";
            while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i])))
                ++i;
        } else {
            route += path[i++];
        }
    }
    return routes_.count(route) ? route : "other";
}

void Metrics::answered(const std::string& method, const std::string& target, int status)
{
    static const std::set<std::string> METHODS = {"GET", "HEAD", "POST", "DELETE", "OPTIONS"};
    // The key is made before the lock is taken, as route_of reads only routes_, which stays as
    // constructed.
    auto key = std::make_tuple(route_of(target), METHODS.count(method) ? method : "other", status);
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[key];
}

void Metrics::checked(std::chrono::steady_clock::duration took)
{
    checks_.observe(seconds_of(took));
}

void Metrics::rendered(std::chrono::steady_clock::duration took)
{
    renders_.observe(seconds_of(took));
}

std::string Metrics::text(std::optional<long long> render_queue, std::uint64_t database_errors) const
{
    std::string out = header("discs_board_requests_total", "counter", "Requests answered, by route, method and status.");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every label is the board's own word or "other": nothing a
        // request sends is written here.
        for (const auto& [key, count] : requests_)
            out += "discs_board_requests_total{route=\"" + std::get<0>(key) + "\",method=\"" + std::get<1>(key)
                   + "\",status=\"" + std::to_string(std::get<2>(key)) + "\"} " + std::to_string(count) + "\n";
    }
    out += header("discs_board_check_seconds", "histogram", "Time to play a submitted replay through by the rules.");
    out += checks_.text("discs_board_check_seconds");
    out += header("discs_board_render_seconds", "histogram", "Time to render a video, by this board.");
    out += renders_.text("discs_board_render_seconds");
    // Without a depth the metric is left out, since a 0 would read as an empty queue.
    if (render_queue) {
        out += header("discs_board_render_queue_depth", "gauge",
                      "Videos waiting for a board to render them, across every board on the database.");
        out += "discs_board_render_queue_depth " + std::to_string(*render_queue) + "\n";
    }
    out += header("discs_board_database_errors_total", "counter",
                  "Database operations that failed: unreachable, refused or lost.");
    out += "discs_board_database_errors_total " + std::to_string(database_errors) + "\n";
    return out;
}
