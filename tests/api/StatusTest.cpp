// Each status that a host can provoke, and that the encoder works afterwards. Those that need a
// callback are in CallbackTest.cpp, those that need a failing system in ResourceFailureTest.cpp.
#include <gtest/gtest.h>

#include <thread>

#include "api/ForbiddenPage.h"
#include "api/HostData.h"
#include "api/HostObjects.h"
#include "kit/FakeProcessor.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

// The tests share one known picture and its digest, which stands for the stream of a first picture
// after an initialisation. Comparing with it shows both that the encoder works and that refused
// calls changed nothing. The host is declared last and so destroyed first, while the buffers still
// exist.
class Statuses : public testing::Test {
 protected:
  // Calls the API object itself, so that a test gets the status of a refusal to compare.
  int Initialise(const ExtensionAndUserData* record = nullptr) {
    return host_->Initialise(known_.kCode, control_, record);
  }

  int SubmitKnown(const ExtensionAndUserData* record = nullptr) {
    return Submit(*host_, known_.planes, output_, {record});
  }

  /// Nothing that was refused so far has left a trace in the stream.
  void ExpectFirstPicture() { EXPECT_EQ(DigestOf(host_.Encode(known_.planes)), known_.digest); }

  // For tests that leave the encoder without a valid initialisation; where a refusal must leave it
  // running, ExpectFirstPicture is called alone.
  void ExpectRecovery() {
    ASSERT_EQ(Initialise(), kOk);
    ExpectFirstPicture();
  }

  const KnownPicture known_;
  const BasicControl control_ = known_.run.Control(2);
  Output output_{1 << 20};
  Host host_;
};

TEST_F(Statuses, OfAnObjectThatWasNeverInitialised) {
  EXPECT_STREQ(host_->GetLastError(), "Operation failed due to encoder was not created");
  EXPECT_FALSE(host_->IsInitialised());
  EXPECT_FALSE(host_->EncodeComplete());
  EXPECT_EQ(host_->GetPixelsPerLine(), 0u);
  EXPECT_STREQ(host_->GetVersion(), "1.3.19.0");
  const Version version = host_->GetVersionNumber();
  EXPECT_EQ(std::tuple(version.major, version.minor, version.build, version.revision),
            std::tuple(1, 3, 19, 0));

  // Has no effect on an object that was never initialised. The operations after it give
  // kCatastrophicFailure, whereas kNotInitialised is kept for an encoder that once existed.
  host_->DeInitialise();
  EXPECT_EQ(SubmitKnown(), kCatastrophicFailure);
  EXPECT_EQ(host_->WaitForCompletion(), kCatastrophicFailure);
  EXPECT_STREQ(host_->GetLastError(), "Catastrophic failure");
  destroyMP4encAPI(nullptr);

  ASSERT_EQ(Initialise(), kOk);
  EXPECT_STREQ(host_->GetLastError(), "OK");
  EXPECT_TRUE(host_->IsInitialised());
  // With no picture submitted yet, nothing is pending: the encoder counts as complete and waiting
  // returns at once with kOk.
  EXPECT_TRUE(host_->EncodeComplete());
  EXPECT_EQ(host_->WaitForCompletion(), kOk);
  ExpectFirstPicture();
}

TEST_F(Statuses, AfterDeInitialise) {
  ExpectRecovery();
  host_->DeInitialise();
  // The repeated call must be harmless and leave the last status at OK. The format's line length
  // stays readable afterwards.
  host_->DeInitialise();
  EXPECT_STREQ(host_->GetLastError(), "OK");
  EXPECT_FALSE(host_->IsInitialised());
  EXPECT_EQ(host_->GetPixelsPerLine(), 1280u);
  EXPECT_EQ(SubmitKnown(), kNotInitialised);
  EXPECT_EQ(host_->WaitForCompletion(), kNotInitialised);
  ExpectRecovery();
}

TEST_F(Statuses, AnUnknownFormatLeavesTheEncoderAsItWas) {
  ASSERT_EQ(Initialise(), kOk);
  // An unknown code is refused without touching the running encoder, so the picture below is coded
  // without another initialisation. An invalid control record, in contrast, de-initialises.
  for (const uint32_t code : {0u, 99u, 110u, 1303u, 0xFFFFFFFFu}) {
    EXPECT_EQ(host_->Initialise(code, control_, nullptr), kUnsupportedFormat) << code;
  }
  EXPECT_STREQ(host_->GetLastError(), "Unsupported format");
  ExpectFirstPicture();
}

TEST_F(Statuses, AnInvalidControlRecordDeInitialises) {
  using Spoil = void (*)(BasicControl&);
  // Each entry spoils a fresh copy of a valid record. The lambdas capture nothing and so convert
  // to plain function pointers.
  const Spoil spoilers[] = {
      [](BasicControl& c) { c.threadCount = 0; },
      [](BasicControl& c) { c.threadCount = 129; },
      [](BasicControl& c) { c.sampleContainer = 2; },
      [](BasicControl& c) { c.sampleContainer = 1; },
      [](BasicControl& c) { c.bitsPerSample = 0; },
      [](BasicControl& c) { c.bitsPerSample = 17; },
      [](BasicControl& c) { c.componentStep = 0; },
      [](BasicControl& c) { c.colourComponentStep = 17; },
      [](BasicControl& c) { c.lineStride = -2; },
      [](BasicControl& c) { c.lineStride = 1278; },
      [](BasicControl& c) { c.lineStride = 1281; },
      // The least buffer size would not fit 32 bits.
      [](BasicControl& c) { c.lineStride = 1 << 22; },
      [](BasicControl& c) { c.lineStride = 1 << 28, c.componentStep = 16; },
      [](BasicControl& c) { c.componentOffset[2] = 0x80000000; },
  };
  for (const Spoil& spoil : spoilers) {
    // The index comes from the element's address, so the loop variable has to be a reference; a
    // copy would not lie in the array.
    SCOPED_TRACE(&spoil - spoilers);
    // Every round needs a running encoder, to show that the refusal takes it down.
    ASSERT_EQ(Initialise(), kOk);
    BasicControl control = control_;
    spoil(control);
    EXPECT_EQ(host_->Initialise(known_.kCode, control, nullptr), kInvalidInitialisation);
    EXPECT_FALSE(host_->IsInitialised());
    EXPECT_EQ(SubmitKnown(), kNotInitialised);

    // Refused alike on a new object: no encoder, and no format published.
    Host fresh;
    // Here no earlier initialisation succeeded, so the object answers as one that was never
    // initialised: a line length of 0 and kCatastrophicFailure.
    EXPECT_EQ(fresh->Initialise(known_.kCode, control, nullptr), kInvalidInitialisation);
    EXPECT_EQ(fresh->GetPixelsPerLine(), 0u);
    EXPECT_EQ(Submit(*fresh, known_.planes, output_, {}), kCatastrophicFailure);
  }
  ExpectRecovery();
}

TEST_F(Statuses, UnusableMatricesAndTablesAreRefused) {
  Matrix withZero = RampMatrix(16, 16);
  withZero[63] = 0;
  // The copies are taken before the first set is changed, so each set has a single defect: a code
  // without a length, a length of 17, the code 32, which needs six bits where the length is five,
  // and a code of four bits among codes of five, which can be the beginning of another.
  AcVlcTableSet missing = FixedLengthTables(5), tooLong = missing, tooWide = missing,
                clash = missing;
  missing.length[21][11] = 0;
  tooLong.length[0][0] = 17;
  tooWide.code[14][1] = 32;
  clash.length[1][5] = 4;
  const Loads unusable[] = {{.luma = &withZero},  {.chroma = &withZero}, {.tables = &missing},
                            {.tables = &tooLong}, {.tables = &tooWide},  {.tables = &clash}};

  for (const Loads& loads : unusable) {
    // An initialisation must refuse the defect wherever the record carries it, whether for the
    // sequence, without its flag or for a field.
    for (const auto& record : {SequenceRecord(loads), UnflaggedRecord(loads), FieldRecord(loads)}) {
      EXPECT_EQ(Initialise(&record), kInvalidInitialisation) << &loads - unusable;
    }
  }

  // With a picture, the same defects give another status and leave the encoder initialised.
  ASSERT_EQ(Initialise(), kOk);
  for (const Loads& loads : unusable) {
    const ExtensionAndUserData record = FieldRecord(loads);
    EXPECT_EQ(SubmitKnown(&record), kInvalidExtensionAndUserData) << &loads - unusable;
  }
  ExtensionAndUserData withoutPointer{};
  // The flag asks for a table set while the pointer is null.
  withoutPointer.loadPictureAcVlcTables[1] = true;
  EXPECT_EQ(SubmitKnown(&withoutPointer), kInvalidExtensionAndUserData);
  ExpectFirstPicture();
}

TEST_F(Statuses, MissingAndShortBuffersAreRefused) {
  // Holds the arguments of EncodePicture that a case can spoil.
  struct Arguments {
    const void* data[3];
    uint32_t size[3];
    void* output;
    uint32_t* outputSize;
  };
  const struct {
    int status;
    void (*spoil)(Arguments&);
  } cases[] = {
      {kInvalidBuffers, [](Arguments& a) { a.data[0] = nullptr; }},
      {kInvalidBuffers, [](Arguments& a) { a.data[1] = nullptr; }},
      {kInvalidBuffers, [](Arguments& a) { a.data[2] = nullptr; }},
      // One buffer, but all three offsets are equal.
      {kInvalidBuffers, [](Arguments& a) { a.data[1] = a.data[2] = nullptr; }},
      {kInvalidBuffers, [](Arguments& a) { a.output = nullptr; }},
      {kInvalidBuffers, [](Arguments& a) { a.outputSize = nullptr; }},
      {kInsufficientInput, [](Arguments& a) { --a.size[0]; }},
      {kInsufficientInput, [](Arguments& a) { --a.size[1]; }},
      {kInsufficientInput, [](Arguments& a) { --a.size[2]; }},
  };
  ASSERT_EQ(Initialise(), kOk);
  const HostPicture& planes = known_.planes;
  for (const auto& c : cases) {
    // Built anew for each case, so that one defect does not carry over to the next. The sizes are
    // the least that the encoder accepts, which is why one byte less is already too little.
    Arguments a{{planes.Data(0), planes.Data(1), planes.Data(2)},
                {planes.Size(0), planes.Size(1), planes.Size(2)},
                output_.buffer.data(),
                &output_.size};
    c.spoil(a);
    EXPECT_EQ(host_->EncodePicture(a.data[0], a.size[0], a.data[1], a.size[1], a.data[2], a.size[2],
                                   a.output, a.outputSize, nullptr, EncodeAndWait, true),
              c.status)
        << &c - cases;
    // A refused call must not write to the output size, which the next case passes again.
    EXPECT_EQ(output_.size, output_.buffer.size());
  }
  ExpectFirstPicture();
}

TEST_F(Statuses, AShortInterleavedBufferIsRefused) {
  BasicControl control = control_;
  // Components 1 and 2 take every fourth place, from 1 and from 3: 1, 5, 9 and 3, 7, 11, so they
  // never meet.
  control.componentStep = 2;
  control.colourComponentStep = 4;
  control.componentOffset[1] = 1;
  control.componentOffset[2] = 3;
  const HostPicture picture(known_.source, control, Buffers::kInterleaved);
  host_.Initialise(known_.kCode, control);
  // The null pointers for the other two components are no error in this layout; only the missing
  // byte is. The full buffer then gives the digest of the planar picture, as the layout must not
  // influence the stream.
  EXPECT_EQ(
      host_->EncodePicture(picture.Data(0), picture.Size(0) - 1, nullptr, 0, nullptr, 0,
                           output_.buffer.data(), &output_.size, nullptr, EncodeAndWait, false),
      kInsufficientInput);
  EXPECT_EQ(DigestOf(host_.Encode(picture)), known_.digest);
}

TEST_F(Statuses, APicturesStatusCanBeAskedForAgain) {
  ASSERT_EQ(Initialise(), kOk);
  // Too small for the coded picture, which shows only during coding: the submission itself
  // succeeds and the wait reports the failure, as often as it is asked.
  Output small(1000);
  EXPECT_EQ(Submit(*host_, known_.planes, small, {.operation = EncodeAndReturn}), kOk);
  EXPECT_EQ(host_->WaitForCompletion(), kOutputBufferTooSmall);
  EXPECT_EQ(host_->WaitForCompletion(), kOutputBufferTooSmall);
  EXPECT_STREQ(host_->GetLastError(), "Output buffer too small for encoded bitstream");

  // A refusal is no picture's status.
  EXPECT_EQ(SubmitKnown(), kOk);
  // The refused call returns its own status, but the wait still reports the last picture that was
  // accepted.
  EXPECT_EQ(host_->EncodePicture(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                 EncodeAndWait, false),
            kInvalidBuffers);
  EXPECT_EQ(host_->WaitForCompletion(), kOk);
}

TEST_F(Statuses, AnUnknownOrTooOldProcessorIsRefused) {
  // Each pair fails on one count: a maker that is not known despite a sufficient instruction set,
  // and a known one without any.
  const std::pair<const char*, InstructionSet> processors[] = {
      {"UnknownMaker", InstructionSet::kSse41}, {"GenuineIntel", InstructionSet::kNone}};
  for (const auto& [vendor, newest] : processors) {
    ASSERT_EQ(Initialise(), kOk);
    // Lives for one round only, so that the initialisation at the top of the next round and the
    // final recovery see the real processor.
    const FakeProcessor processor(vendor, newest);
    EXPECT_EQ(Initialise(), kUnsupportedProcessor) << vendor;
    EXPECT_FALSE(host_->IsInitialised());
  }
  ExpectRecovery();
}

TEST_F(Statuses, AWildPointerFailsTheInitialisation) {
  const ForbiddenPage page;
  ExtensionAndUserData withUserData{};
  withUserData.videoObjectLayerUserData = page.As<uint8_t>();
  withUserData.videoObjectLayerUserDataLength = 4;
  const ExtensionAndUserData withMatrix = SequenceRecord({.luma = page.As<Matrix>()});
  const ExtensionAndUserData withTables = FieldRecord({.tables = page.As<AcVlcTableSet>()});

  // The pointers go wild at different depths: the record itself, its user data, a matrix and a
  // table set. The elements of the list must have one type, hence as_const for the only record
  // that is not const.
  for (const ExtensionAndUserData* record :
       {page.As<ExtensionAndUserData>(), &std::as_const(withUserData), &withMatrix, &withTables}) {
    ASSERT_EQ(Initialise(), kOk);
    // Any negative status will do, since the test does not fix which one a fault gives.
    EXPECT_LT(Initialise(record), 0);
    EXPECT_FALSE(host_->IsInitialised());
  }
  ExpectRecovery();
}

TEST_F(Statuses, AWildPointerFailsThePictureOnAnyThread) {
  const ForbiddenPage page;
  const ExtensionAndUserData withMatrix = FieldRecord({.luma = page.As<Matrix>()});
  const ExtensionAndUserData withTables = FieldRecord({.tables = page.As<AcVlcTableSet>()});
  // Run first on the test's thread and then on a new one, because handling a fault must not depend
  // on the thread that submits. Unlike in an initialisation, such a fault leaves the encoder
  // usable, so the picture is coded without a new one.
  const auto submitAll = [&] {
    for (const auto* record : {page.As<ExtensionAndUserData>(), &withMatrix, &withTables}) {
      EXPECT_LT(SubmitKnown(record), 0);
    }
  };
  ASSERT_EQ(Initialise(), kOk);
  submitAll();
  std::thread(submitAll).join();
  ExpectFirstPicture();
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
