/*
 * Counts the live StoreUnderWay objects in one lock-free atomic, which a signal handler may read.
 */
#include "system/store_under_way.h"

#include <atomic>

namespace {
std::atomic<int> stores{0};
static_assert(std::atomic<int>::is_always_lock_free);
}

StoreUnderWay::StoreUnderWay()
{
    ++stores;
}

StoreUnderWay::~StoreUnderWay()
{
    --stores;
}

int stores_under_way()
{
    return stores;
}
