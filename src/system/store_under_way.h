#ifndef DISCS_SYSTEM_STORE_UNDER_WAY_H
#define DISCS_SYSTEM_STORE_UNDER_WAY_H

// Held while the replay files are being replaced, so that losing the
// display ends the process only once they are (platform/interruptions.h
// waits on stores_under_way()). Kept below the files that are stored and
// the window that may be lost, so that neither needs the other.
class StoreUnderWay {
public:
    StoreUnderWay();
    ~StoreUnderWay();
    StoreUnderWay(const StoreUnderWay&) = delete;
    StoreUnderWay& operator=(const StoreUnderWay&) = delete;
};

// How many stores are being written now; safe from any thread and from a
// signal handler.
int stores_under_way();

#endif
