#pragma once

// Work spread over threads, in the manner of Box2D's b2ParallelFor: a count
// of items, a body per item, a number of jobs. Items are taken in ascending
// order; what they make lands in the caller's slots by index, and the caller
// puts it in order, so that the output is the same for every number of jobs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct ParallelOptions {
    int jobs = 1;
    // The end of the message when a thread cannot be started: "ask for fewer <what>".
    std::string fewer = "jobs";
    // With a watch the calling thread takes no item: it calls the watch once
    // the threads are started, then at every item's end and at least every
    // `period` until the last body has returned (some stop checks, Python's, must run on the caller's thread).
    // True halts the loop. Without one the calling thread is worker 0.
    std::function<bool()> watch;
    std::chrono::milliseconds period{20};
    // Set when the loop halts, for bodies that look at it mid-item; a flag
    // of the loop's own when empty.
    std::atomic<bool>* halt = nullptr;
};

// How many workers parallelFor runs for `count` items: a body's worker
// index is below it, so per-worker state can be sized up front.
inline int parallelWorkers(std::size_t count, int jobs)
{
    return static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count)));
}

// body(i, worker) for every i in [0, count) until a body returns false, the
// watch returns true or a body or the watch throws; then no further item is taken. The
// first exception is rethrown once every thread has ended. A thread that
// cannot be started halts the ones running and is reported as
// std::runtime_error "cannot start thread k of n (...): ask for fewer ...".
// Returns false when the loop was halted.
template <class Body>
bool parallelFor(std::size_t count, const ParallelOptions& options, Body&& body)
{
    const int workers = parallelWorkers(count, options.jobs);
    const bool callerWorks = !options.watch;
    std::atomic<bool> ownHalt{false};
    std::atomic<bool>& halt = options.halt ? *options.halt : ownHalt;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    std::exception_ptr failure;
    int running = workers - (callerWorks ? 1 : 0);
    std::size_t finished = 0;

    auto work = [&](int worker) {
        try {
            for (std::size_t i; !halt.load() && (i = next.fetch_add(1)) < count;) {
                const bool goOn = body(i, worker);
                {
                    std::lock_guard lock(mutex);
                    ++finished;
                }
                ended.notify_all();
                if (!goOn) {
                    halt = true;
                    break;
                }
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            halt = true;
        }
    };
    auto thread = [&](int worker) {
        work(worker);
        {
            std::lock_guard lock(mutex);
            --running;
        }
        ended.notify_all();
    };

    std::vector<std::thread> threads;
    std::string refused;
    try {
        threads.reserve(static_cast<std::size_t>(workers));
        for (int w = callerWorks ? 1 : 0; w < workers; ++w)
            threads.emplace_back(thread, w);
    } catch (const std::exception& e) {
        // Out of threads or memory: the ones running stop, nothing is half done.
        refused = "cannot start thread " + std::to_string(threads.size() + (callerWorks ? 2 : 1)) + " of "
                  + std::to_string(workers) + " (" + e.what() + "): ask for fewer " + options.fewer;
        std::lock_guard lock(mutex);
        running = static_cast<int>(threads.size());
        halt = true;
    }
    if (refused.empty() && callerWorks) {
        work(0);
    } else if (refused.empty()) {
        // A watch that throws halts the loop like a body that throws.
        bool watching = true;
        auto look = [&] {
            if (!watching)
                return;
            try {
                if (options.watch())
                    halt = true;
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                halt = true;
                watching = false;
            }
        };
        look();
        std::unique_lock lock(mutex);
        for (std::size_t seen = 0; running > 0;) {
            ended.wait_for(lock, options.period, [&] { return running == 0 || finished != seen; });
            if (running == 0)
                break;
            seen = finished;
            lock.unlock();
            look();
            lock.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (!refused.empty())
        throw std::runtime_error(refused);
    if (failure)
        std::rethrow_exception(failure);
    return !halt.load();
}
