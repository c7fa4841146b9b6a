#ifndef DISCS_BOARD_HTTP_SERVER_H
#define DISCS_BOARD_HTTP_SERVER_H

// The board's HTTP interface:
//   POST   /api/runs?name=NAME   a replay file as the body: 201 with the run
//                                 (200 when the game is there already), or a
//                                 JSON error (400, 413, 422, 429, 503)
//   GET    /api/runs?limit&offset the runs by rank
//   GET    /api/runs/ID           one run
//   DELETE /api/runs/ID           the moderator's, with the bearer token
//   GET    /runs/ID.rep, ID.mp4   the replay file, its video
//   GET    /                      the page of the top runs
//   GET    /healthz               whether the database answers (and how
//                                 fast) and the render queue has room
//   GET    /metrics               the board's counts, Prometheus' text format
//   GET    /robots.txt, /favicon.ico
//
// Each route's work runs on the pool of its kind: checking a replay on
// the checks, writing on the writes, everything else on the reads, so that
// no kind of work waits behind another. A submission takes one of the
// checks' places before its body is read (503 when none is left) and
// holds it until its run is stored, which bounds the replays in memory.

#include <string>

#include "client_address.h"
#include "database.h"
#include "http_front.h"
#include "metrics.h"
#include "rate_limit.h"
#include "videos.h"
#include "work_pool.h"

struct BoardServices {
    Database& database;
    Videos& videos;
    RateLimit& rate_limit;
    // Empty: nobody may remove runs.
    std::string moderator_token;
    WorkPool& checks;
    WorkPool& reads;
    WorkPool& writes;
    Metrics& metrics;
    // The render queue's room, across the boards on the database.
    long long render_queue_limit;
};

// The routes' paths as /metrics counts them.
std::set<std::string> board_routes();

void add_board_routes(HttpFront& front, BoardServices& services);
// What a board that only renders serves.
void add_health_routes(HttpFront& front, BoardServices& services);

#endif
