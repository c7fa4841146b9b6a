#ifndef DISCS_BOARD_METRICS_H
#define DISCS_BOARD_METRICS_H

// What the board counts for an operator's tools, served at /metrics in
// Prometheus' text format: the requests answered by route and status, how
// long checks and renders take (histograms), the render queue's depth and
// the database's errors. Each board process counts its own; the scraper
// adds them up.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Seconds counted into buckets, as Prometheus' histograms are.
class Histogram {
public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double seconds);
    // The histogram's lines under the metric's name.
    std::string text(const std::string& name) const;

private:
    std::vector<double> bounds_;
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> counts_;
    std::uint64_t count_ = 0;
    double sum_ = 0;
};

class Metrics {
public:
    // The routes' paths as they are counted, an id as ID
    // ("/api/runs/ID"); any other path is counted as "other", so that
    // requests for made-up paths make no new series.
    explicit Metrics(std::set<std::string> routes);

    void answered(const std::string& method, const std::string& target, int status);
    void checked(std::chrono::steady_clock::duration took);
    void rendered(std::chrono::steady_clock::duration took);

    // The whole page, with what the board reads at the moment of asking:
    // the render queue's depth (none when the database does not answer)
    // and the database's errors so far.
    std::string text(std::optional<long long> render_queue, std::uint64_t database_errors) const;

private:
    std::string route_of(const std::string& target) const;

    std::set<std::string> routes_;
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, int>, std::uint64_t> requests_;
    Histogram checks_;
    Histogram renders_;
};

#endif
