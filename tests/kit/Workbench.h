// What the stages of the encoder see, without the encoder around them. A program that includes this
// links mp4enc_bitstream, mp4enc_transform and mp4enc_test_kit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bitstream/FieldContext.h"
#include "kit/Pictures.h"
#include "records/CodingContext.h"
#include "records/ExtensionRecords.h"
#include "records/FormatTable.h"
#include "records/MacroblockStore.h"
#include "transform/PreprocessDpcm.h"
#include "transform/SampleSource.h"
#include "transform/TransformDct.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// The first row of FormatTable that satisfies `wanted`.
template <typename Predicate>
FormatRecord FindFormat(Predicate wanted) {
  const auto found = std::ranges::find_if(FormatTable, wanted);
  if (found == FormatTable.end()) throw std::invalid_argument("no such format");
  return *found;
}

/// The format at another size, with a coding unit for each macroblock and a slice for each row.
inline FormatRecord Resized(FormatRecord format, uint32_t width, uint32_t height) {
  format.pixelsPerLine = width;
  format.pictureLines = height;
  const MacroblockGrid grid(format);
  format.unitsPerRow = format.macroblocksPerSlice = grid.macroblocksPerRow;
  format.unitRows = grid.macroblockRows;
  format.sliceGroupFactor = 1;
  return format;
}

enum class Scan { kProgressive, kInterlaced };

/// A format that codes pictures of this kind, in RGB if they are 4:4:4.
inline FormatRecord SmallFormat(const PictureFormat& picture, Scan scan = Scan::kProgressive) {
  FormatRecord format = FindFormat([&](const FormatRecord& row) {
    return row.isRGB == (picture.sampling == Sampling::k444) && row.bitDepth == picture.bitDepth;
  });
  format.isInterlace = scan == Scan::kInterlaced;
  format.isProgressive = !format.isInterlace;
  return Resized(format, picture.width, picture.height);
}

inline PictureFormat PictureFormatOf(const FormatRecord& format) {
  return {format.pixelsPerLine, format.pictureLines,
          format.isHorizontalHalfResolutionColour ? Sampling::k422 : Sampling::k444,
          format.bitDepth};
}

/// Tight planes at the format's bit depth, and the variant of the format's class.
inline ControlRecord ControlFor(const FormatRecord& format, uint32_t workers = 1,
                                uint32_t flags = 0) {
  return {PlanarControl(format.bitDepth, workers, flags),
          VariantRecordTable[GetFormatClass(format)]};
}

/// Owns all that a CodingContext refers to, and the contexts of each worker. Unit k codes position
/// k until `shuffleLists` is replaced; the standard's matrices and tables are in force until
/// `extension` is changed and TakeExtension called.
class Workbench {
 public:
  struct Worker {
    Worker(Workbench& bench, uint32_t index)
        : coding{bench.format,
                 bench.control,
                 bench.grid,
                 bench.layout,
                 bench.store.Records(),
                 bench.shuffleLists,
                 bench.picture,
                 bench.barrier,
                 bench.balancer,
                 {index, bench.control.threadCount}},
          tables(coding, bench.codeTables),
          fields{coding, tables, bench.fieldParameters},
          source(CreateSampleSource(coding)) {}

    const CodingContext coding;
    TablesInForce tables;
    const FieldContext fields;
    const std::unique_ptr<ISampleSource> source;
  };

  explicit Workbench(const FormatRecord& formatRecord, uint32_t workerCount = 1)
      : Workbench(formatRecord, ControlFor(formatRecord, workerCount)) {}

  Workbench(const FormatRecord& formatRecord, const ControlRecord& controlRecord)
      : format(formatRecord), control(controlRecord) {
    ShuffleOrder order(grid.unitCount);
    for (uint32_t unit = 0; unit < grid.unitCount; ++unit) {
      order[unit] = unit % grid.macroblockCount;
    }
    shuffleLists = ShuffleLists(order);
    picture.extension = &extension;
    for (uint32_t index = 0; index < control.threadCount; ++index) {
      workers.emplace_back(*this, index);
    }
    TakeExtension();
  }

  const CodingContext& Coding(uint32_t worker = 0) const { return workers[worker].coding; }
  const FieldContext& Fields(uint32_t worker = 0) const { return workers[worker].fields; }
  TablesInForce& Tables(uint32_t worker = 0) { return workers[worker].tables; }
  const ISampleSource& Source(uint32_t worker = 0) const { return *workers[worker].source; }
  std::span<MacroblockData> Units() { return store.Records(); }

  /// Puts in force what `extension` holds now.
  void TakeExtension() {
    codeTables.sequence.Build(*extension.acVlcTables);
    for (uint32_t f = 0; f < kMaxFields; ++f) {
      if (extension.loadPictureAcVlcTables[f]) {
        codeTables.field[f].Build(*extension.pictureAcVlcTables[f]);
      }
    }
    for (Worker& worker : workers) worker.tables.TakeHostMatrices();
  }

  /// Makes it the current picture, laid out by `control` in buffers of exactly the smallest size.
  void Load(const Picture& source, Buffers buffers = Buffers::kPlanar) {
    host_.emplace(source, control, buffers);
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      const void* buffer = host_->Data(buffers == Buffers::kPlanar ? c : 0);
      picture.componentStart[c] = static_cast<const uint8_t*>(buffer) +
                                  control.componentOffset[c] * BytesPerSample(control);
    }
  }

  void LoadSynthetic(int grain, int n = 0) {
    Load(SyntheticPicture(PictureFormatOf(format), grain, n));
  }

  /// Gives every unit the coefficients, the samples and the means of the current picture.
  void TransformAndGather() {
    for (Worker& worker : workers) {
      CreateTransform(worker.coding, *worker.source, TransformScope::kAllUnits)
          ->TransformMacroblocks();
      CPreprocessDpcmShiftStrideVideo(worker.coding, *worker.source).PreprocessMacroblocks();
    }
  }

  /// Calls `work(Worker&)` for all workers at once, each on its own thread, and rethrows a failure.
  template <typename Work>
  void RunWorkers(Work work) {
    std::vector<std::exception_ptr> failures(workers.size());
    std::vector<std::jthread> threads;
    for (Worker& worker : workers) {
      threads.emplace_back([&] {
        try {
          work(worker);
          barrier.Wait("end of work");
        } catch (const PictureAbandoned&) {
          // The worker that failed tells why.
        } catch (...) {
          failures[worker.coding.worker.index] = std::current_exception();
          barrier.Abandon();
        }
      });
    }
    threads.clear();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  const FormatRecord format;
  const ControlRecord control;
  const MacroblockGrid grid{format};
  const MacroblockLayout layout{format, control};
  MacroblockStore store{format, layout};
  ShuffleLists shuffleLists;
  ExtensionAndUserData extension = MakeStandardExtensionAndUserData();
  PictureState picture{};
  CyclicBarrier barrier{control.threadCount};
  WorkBalancer balancer{control.threadCount};
  VlcCodeTables codeTables;
  PictureFieldParameters fieldParameters{};
  std::deque<Worker> workers;

 private:
  std::optional<HostPicture> host_;
};

}  // namespace quarn_ostel_zi4dov_encoder::test
