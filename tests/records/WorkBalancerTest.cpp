/*
 * Checks that work shared out through a WorkBalancer is done once, whichever worker takes it.
 * Walkers hand out stretches of rows, RangeRows maps such stretches to items of several ranges,
 * and LaneWalkers hand out parts of single lanes. Most tests run a pool of threads, count visits
 * to each cell or item and look at the counts after joining. Others hold walkers still on one
 * thread, so that what a worker takes over from another is exact.
 */
#include "records/WorkBalancer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {
namespace {

constexpr uint32_t kRows = 11;
constexpr uint32_t kWidth = 23;

// The counters are plain ints without a lock: while cells are handed out once, no two threads
// touch the same one. The worker is captured by value because the loop changes the index while
// threads run.
std::vector<int> CountVisits(WorkBalancer& balancer, uint32_t workers, bool contiguous,
                             uint32_t stretchWidth) {
  std::vector<int> visits(kRows * kWidth);
  std::vector<std::jthread> threads;
  for (uint32_t index = 0; index < workers; ++index) {
    threads.emplace_back([&, worker = WorkerShare{index, workers}] {
      const IndexRange rows = contiguous ? worker.Contiguous(kRows) : worker.RoundRobin(kRows);
      Walker walker(balancer, Walk::kSearch, worker, {rows, kWidth, stretchWidth});
      while (const auto stretch = walker.Next()) {
        for (const uint32_t column : stretch->columns) ++visits[stretch->row * kWidth + column];
        // Gives the other threads a chance to run between stretches, so that workers meet in each
        // other's rows even on few processors.
        std::this_thread::yield();
      }
    });
  }
  // Joins the threads, which must come before the counts are read.
  threads.clear();
  return visits;
}

TEST(WorkBalancerTest, EveryCellIsVisitedOnce) {
  for (const uint32_t workers : {1, 3, 8, 16}) {
    // One balancer serves all eight runs for this number of workers, so a walk must be able to
    // begin again after it has ended.
    WorkBalancer balancer(workers);
    for (const bool contiguous : {true, false}) {
      // A width of 5 leaves a last stretch of 3 columns in a row of 23, and 100 is wider than the
      // row.
      for (const uint32_t width : {1u, 5u, kWidth, 100u}) {
        EXPECT_THAT(CountVisits(balancer, workers, contiguous, width), testing::Each(1))
            << workers << " workers in stretches of " << width;
      }
    }
  }
}

TEST(WorkBalancerTest, AWorkerGetsHelpOnlyWithTheWalkThatItIsOn) {
  WorkBalancer balancer(2);
  const auto begin = [&](Walk walk, uint32_t index) {
    const WorkerShare worker{index, 2};
    return Walker(balancer, walk, worker, {worker.RoundRobin(kRows), kWidth, 5});
  };
  // Walks as worker 1 to the end and counts the cells it got from worker 0. Even rows belong to
  // worker 0 and odd ones to worker 1, and a stretch keeps its owner whoever takes it.
  const auto cellsTakenOver = [&](Walk walk) {
    uint32_t cells = 0;
    for (Walker walker = begin(walk, 1); const auto stretch = walker.Next();) {
      EXPECT_EQ(stretch->row % 2, stretch->owner.index);
      if (stretch->owner.IsFirst()) cells += stretch->columns.size();
    }
    return cells;
  };

  EXPECT_EQ(cellsTakenOver(Walk::kSearch), 0u) << "before it begins";
  // The temporary walker dies at the end of this statement, with most of its rows undone; those
  // must not be handed to others.
  begin(Walk::kSearch, 0).Next();
  EXPECT_EQ(cellsTakenOver(Walk::kSearch), 0u) << "after it has broken off";

  // Has to stay alive through the checks below, since its work is open to others only as long as
  // it exists.
  Walker heldUp = begin(Walk::kSearch, 0);
  heldUp.Next();
  EXPECT_EQ(cellsTakenOver(Walk::kTransform), 0u);
  // Worker 0 owns 6 of the 11 rows and has taken one stretch of 5 cells, which leaves 6 * 23 - 5 =
  // 133. Nothing remains for its own next call.
  EXPECT_EQ(cellsTakenOver(Walk::kSearch), 6 * kWidth - 5);
  EXPECT_FALSE(heldUp.Next());
}

// Every item of each range once, in its own range, whoever takes it: ranges of no items, of fewer
// than a row, of whole rows and with a short last row.
TEST(WorkBalancerTest, RangeRowsHandOutEveryItemOfEachRangeOnce) {
  struct Case {
    std::vector<uint32_t> counts;
    uint32_t perRow;
  };
  const Case cases[] = {{{37}, 1},   {{37}, 32},         {{64}, 32},    {{5}, 32}, {{0, 5}, 4},
                        {{9, 0}, 4}, {{4080, 4080}, 32}, {{33, 31}, 8}, {{68}, 1}, {{1, 1}, 100}};
  for (const Case& test : cases) {
    const RangeRows rows(test.counts, test.perRow);
    for (const uint32_t workers : {1, 3, 8}) {
      WorkBalancer balancer(workers);
      std::vector<std::vector<int>> visits;
      for (const uint32_t count : test.counts) visits.emplace_back(count);
      std::vector<std::jthread> threads;
      // Unlike in CountVisits, a lock guards the counters, so an item handed out twice shows as a
      // count of 2 and not as a data race.
      std::mutex guard;
      for (uint32_t index = 0; index < workers; ++index) {
        threads.emplace_back([&, worker = WorkerShare{index, workers}] {
          Walker walker(balancer, Walk::kLimits, worker, rows.PlanFor(worker));
          while (const auto stretch = walker.Next()) {
            const auto [range, items] = rows.ItemsOf(*stretch);
            const std::scoped_lock lock(guard);
            ASSERT_LT(range, visits.size());
            // Items are numbered from 0 within their range, and at() throws on one beyond its end.
            for (const uint32_t item : items) ++visits[range].at(item);
          }
        });
      }
      threads.clear();
      for (const std::vector<int>& range : visits) {
        EXPECT_THAT(range, testing::Each(1)) << workers << " workers, " << test.perRow << " a row";
      }
    }
  }
}

// Every unit of the rows once, in parts of a single lane: with workers at once, and with one that
// does all the work while the others have begun but do nothing, its own lane first. Rows narrower
// than the workers, and lanes that end inside a stretch or on its end.
TEST(WorkBalancerTest, LaneWalkersHandOutEveryUnitOfTheRowsOnce) {
  struct Case {
    uint32_t width;
    IndexRange rows;
    uint32_t workers;
  };
  const Case cases[] = {{23, {0, 11}, 3}, {8704, {0, 1}, 8}, {8704, {0, 1}, 7}, {5, {3, 4}, 8},
                        {64, {2, 9}, 8},  {1, {0, 3}, 1},    {100, {4, 6}, 16}};
  for (const Case& test : cases) {
    const auto check = [&](const std::vector<int>& visits, const char* how) {
      for (uint32_t row = 0; row < visits.size() / test.width; ++row) {
        // The counters start at row 0 even when the rows do not: for rows 3 to 4 of width 5, the
        // first 15 must stay 0.
        const int expected = test.rows.first <= row && row < test.rows.limit ? 1 : 0;
        for (uint32_t column = 0; column < test.width; ++column) {
          ASSERT_EQ(visits[row * test.width + column], expected)
              << how << ": " << test.workers << " workers, width " << test.width << ", row " << row
              << ", column " << column;
        }
      }
    };
    const auto visit = [&](const LaneWalker::Part& part, std::vector<int>& visits) {
      // A step equal to the number of workers keeps a part within one lane.
      EXPECT_EQ(part.columns.step, test.workers);
      for (const uint32_t column : part.columns) ++visits.at(part.row * test.width + column);
    };

    WorkBalancer balancer(test.workers);
    std::vector<int> visits(test.rows.limit * test.width);
    std::vector<std::jthread> threads;
    std::mutex guard;
    for (uint32_t index = 0; index < test.workers; ++index) {
      threads.emplace_back([&, worker = WorkerShare{index, test.workers}] {
        LaneWalker walker(balancer, Walk::kSearch, worker, test.width, test.rows);
        while (const auto part = walker.Next()) {
          const std::scoped_lock lock(guard);
          visit(*part, visits);
        }
      });
    }
    threads.clear();
    check(visits, "together");

    // Creating the walkers is what begins their work, so the last one can take over the lanes of
    // others that never call Next().
    std::vector<std::unique_ptr<LaneWalker>> walkers;
    for (uint32_t index = 0; index < test.workers; ++index) {
      walkers.push_back(std::make_unique<LaneWalker>(
          balancer, Walk::kLadderLengths, WorkerShare{index, test.workers}, test.width, test.rows));
    }
    const uint32_t last = test.workers - 1;
    std::fill(visits.begin(), visits.end(), 0);
    bool helping = false;
    while (const auto part = walkers[last]->Next()) {
      // The first column modulo the workers names the lane. With 8 workers and 5 columns the last
      // lane is empty, and helping starts at once.
      const bool own = part->columns.first % test.workers == last;
      EXPECT_FALSE(own && helping) << "its own lane again after helping";
      helping = helping || !own;
      visit(*part, visits);
    }
    check(visits, "alone");
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
