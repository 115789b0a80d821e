// The queue between the listing of inputs and the workers: every input is
// taken once, whether the listing runs ahead of the workers or behind them,
// and the workers end with the listing.
#include "input_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using karvelo::tokenize::Input;
using karvelo::tokenize::InputQueue;

// Built by appending: GCC 12 at -O3 warns of "f" + std::to_string(i) with a
// false -Wrestrict.
std::string nameOf(std::size_t i) {
    std::string name = "f";
    name += std::to_string(i);
    return name;
}

// `workers` threads take the `inputs` inputs that are added, with `pause(i)`
// after the i-th; returns, for each index, the paths its takers saw (one
// each, when all is well).
std::vector<std::vector<std::string>> takenBy(unsigned workers, std::size_t inputs,
                                              const std::function<void(std::size_t)>& pause) {
    InputQueue queue;
    std::mutex takenMutex;
    std::vector<std::vector<std::string>> taken(inputs);
    std::vector<std::jthread> takers;
    for (unsigned w = 0; w < workers; ++w) {
        takers.emplace_back([&] {
            const Input* input = nullptr;
            for (std::optional<std::size_t> i; (i = queue.take(input));) {
                const std::lock_guard lock(takenMutex);
                taken.at(*i).push_back(input->path);
            }
        });
    }
    for (std::size_t i = 0; i < inputs; ++i) {
        Input input;
        input.path = nameOf(i);
        queue.add(std::move(input));
        pause(i);
    }
    queue.close();
    takers.clear(); // joins: a worker left waiting would hang here
    return taken;
}

void expectEachTakenOnce(const std::vector<std::vector<std::string>>& taken) {
    for (std::size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], std::vector<std::string>{nameOf(i)}) << "input " << i;
}

TEST(InputQueue, EveryInputIsTakenOnceWhenTheListingRunsAhead) {
    expectEachTakenOnce(takenBy(4, 5000, [](std::size_t) {}));
}

// Fewer inputs at a time than a wake-up waits for, with gaps between them
// longer and shorter than the wait for the next: the workers sleep and must
// still get every one, the last few before the listing ends too.
TEST(InputQueue, EveryInputIsTakenOnceWhenTheWorkersWaitForIt) {
    expectEachTakenOnce(takenBy(4, 300, [](std::size_t i) {
        if (i % 3 == 2) std::this_thread::sleep_for(std::chrono::microseconds(i % 2 == 0 ? 30 : 300));
    }));
}

// The last inputs wait for no further input to wake their worker.
TEST(InputQueue, InputsLeftAtTheEndOfTheListingAreTaken) {
    const auto slowly = [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    for (std::size_t inputs : {1u, 2u, 7u}) expectEachTakenOnce(takenBy(3, inputs, slowly));
}

} // namespace
