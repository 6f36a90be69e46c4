#include "bulk_only_target.h"

#include <algorithm>

#include "mmc_opcodes.h"

namespace corvane::vr::usb {
namespace {

// The transfer a command block wrapper arrives in: a wrapper that is too long must be seen as
// such, not cut to 31 bytes.
constexpr std::size_t kWrapperTransfer = 512;

constexpr SenseData kLogicalUnitNotSupported{sense::kKeyIllegalRequest, 0x25, 0x00};
// Bulk-Only has no BUSY or RESERVATION CONFLICT status: a drive behind it says it is not ready.
constexpr SenseData kNotReadyCauseNotReportable{sense::kKeyNotReady, 0x04, 0x00};

// The direction of the data phase of the commands that have one whatever their fields say; the
// host sending the other way is a phase error.
std::optional<DataDirection> FixedDirection(std::uint8_t opcode) {
  switch (opcode) {
    case op::kWrite10:
    case op::kSendCueSheet:
    case op::kModeSelect10:
    case op::kSendOpcInformation:
      return DataDirection::kOut;
    case op::kInquiry:
    case op::kRequestSense:
    case op::kRead10:
    case op::kReadCd:
    case op::kReadTocPmaAtip:
    case op::kReadCapacity:
    case op::kReadDiscInformation:
    case op::kReadTrackInformation:
    case op::kGetConfiguration:
    case op::kModeSense10:
    case op::kReadBufferCapacity:
      return DataDirection::kIn;
    default:
      return std::nullopt;
  }
}

}  // namespace

BulkOnlyTarget::BulkOnlyTarget(VirtualRecorder& recorder, std::optional<std::uint8_t> hangOpcode)
    : recorder_(recorder), hangOpcode_(hangOpcode) {}

void BulkOnlyTarget::Reset() { awaitingReset_ = false; }

BulkOnlyTarget::Outcome BulkOnlyTarget::Halt(BulkEndpoints& pipes) {
  pipes.HaltIn();
  pipes.HaltOut();
  awaitingReset_ = true;
  return Outcome::kAwaitingReset;
}

BulkOnlyTarget::Outcome BulkOnlyTarget::ServeOne(BulkEndpoints& pipes) {
  if (awaitingReset_) return Outcome::kAwaitingReset;
  std::array<std::uint8_t, kWrapperTransfer> received{};
  const auto size = pipes.Receive(received);
  if (!size) return Outcome::kPipeGone;
  const auto wrapper = CommandBlockWrapper::Parse(std::span(received).first(*size));
  if (!wrapper) return Halt(pipes);

  const DataDirection direction = wrapper->dataLength == 0 ? DataDirection::kNone
                                  : wrapper->dataIn        ? DataDirection::kIn
                                                           : DataDirection::kOut;
  std::vector<std::uint8_t> data(wrapper->dataLength, 0);
  if (direction == DataDirection::kOut) {
    // All of the host's data is taken, whatever the command makes of it, so that the next
    // transfer is the next wrapper.
    std::size_t at = 0;
    while (at < data.size()) {
      const auto got = pipes.Receive(std::span(data).subspan(at));
      if (!got) return Outcome::kPipeGone;
      if (*got == 0) break;
      at += *got;
    }
  }

  CommandStatusWrapper status{wrapper->tag, wrapper->dataLength, CommandStatusWrapper::Status::kPassed};
  const auto fixed = FixedDirection(wrapper->cdb[0]);
  if (direction != DataDirection::kNone && fixed && *fixed != direction) {
    status.status = CommandStatusWrapper::Status::kPhaseError;
    pendingSense_.reset();
    if (direction == DataDirection::kIn) pipes.HaltIn();
  } else {
    bool unanswered = false;
    const Answer answer = Run(*wrapper, direction, data, unanswered);
    if (unanswered) {
      awaitingReset_ = true;
      return Outcome::kAwaitingReset;
    }
    status.status = answer.status;
    status.residue = wrapper->dataLength - answer.transferred;
    if (direction == DataDirection::kIn) {
      if (answer.transferred > 0 && !pipes.Send(std::span(data).first(answer.transferred))) return Outcome::kPipeGone;
      // A short data phase ends with a halt: the host cannot tell it from one still under way.
      if (answer.transferred < wrapper->dataLength) pipes.HaltIn();
    }
  }
  if (!pipes.Send(status.Encode())) return Outcome::kPipeGone;
  return Outcome::kServed;
}

BulkOnlyTarget::Answer BulkOnlyTarget::AnswerPendingSense(const CommandBlockWrapper& wrapper,
                                                          std::vector<std::uint8_t>& data) {
  const std::size_t allocation = wrapper.cdb[4];
  const std::size_t length = std::min({pendingSense_->size(), allocation, data.size()});
  std::copy_n(pendingSense_->begin(), length, data.begin());
  pendingSense_.reset();
  return {CommandStatusWrapper::Status::kPassed, static_cast<std::uint32_t>(length)};
}

BulkOnlyTarget::Answer BulkOnlyTarget::Run(const CommandBlockWrapper& wrapper, DataDirection direction,
                                           std::vector<std::uint8_t>& data, bool& unanswered) {
  const std::uint8_t opcode = wrapper.cdb[0];
  if (opcode == op::kRequestSense && pendingSense_) return AnswerPendingSense(wrapper, data);
  pendingSense_.reset();
  const auto failed = [this](const SenseData& sense) {
    pendingSense_ = ToFixedFormat(sense);
    return Answer{CommandStatusWrapper::Status::kFailed, 0};
  };
  if (wrapper.lun != 0) return failed(kLogicalUnitNotSupported);
  if (hangOpcode_ && opcode == *hangOpcode_) {
    unanswered = true;
    return {};
  }

  const CommandResult result = recorder_.Execute({wrapper.Cdb(), direction, data});
  if (result.timedOut) {
    unanswered = true;
    return {};
  }
  const auto transferred = static_cast<std::uint32_t>(data.size() - std::min<std::size_t>(result.residual, data.size()));
  switch (result.status) {
    case ScsiStatus::kGood:
      return {CommandStatusWrapper::Status::kPassed, transferred};
    case ScsiStatus::kCheckCondition:
      if (!result.noSense) pendingSense_ = result.sense;
      return {CommandStatusWrapper::Status::kFailed, transferred};
    default:
      return failed(kNotReadyCauseNotReportable);
  }
}

}  // namespace corvane::vr::usb
