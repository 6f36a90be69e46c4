// SG_IO on the node, as the kernel's block layer carries it out for an sr drive.
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "sg_drive.h"

namespace corvane::vr {

namespace {

constexpr std::uint8_t kDidTimeOut = 0x03;  // host status of a command the host gave up on
constexpr std::uint8_t kDriverSense = 0x08;
constexpr std::uint32_t kDefaultTimeOutMs = 60000;
// Shorter timeouts are raised to this: a request for 1000 ms waits 7000.
constexpr std::uint32_t kMinimumTimeOutMs = 7000;
constexpr std::size_t kLongestCdb = 16;
constexpr std::size_t kShortestCdb = 6;

// The data of an SG_IO in one piece: the caller's buffer, or the pieces of its vector gathered.
class DataBuffer {
 public:
  // Without a vector the span points straight at the caller's memory, so the drive reads and
  // writes there. With one, the pieces are joined in gathered_, and their bytes are copied in only
  // when they go to the drive. The header must outlive this object, which keeps a reference to it.
  DataBuffer(const sg_io_hdr& header, bool toDevice) : header_(header) {
    if (header.iovec_count == 0) {
      direct_ = {static_cast<std::uint8_t*>(header.dxferp), header.dxfer_len};
      return;
    }
    gathered_.resize(header.dxfer_len);
    std::size_t at = 0;
    for (const sg_iovec_t& piece : Pieces()) {
      // dxfer_len limits the sum of the pieces: with 6000 bytes and two pieces of 4096, the second
      // gives 1904 and later ones nothing.
      const std::size_t length = std::min(piece.iov_len, gathered_.size() - at);
      if (toDevice) std::memcpy(gathered_.data() + at, piece.iov_base, length);
      at += length;
    }
    // Pieces that hold less than dxfer_len shorten the transfer, so the drive is never offered
    // room the caller lacks.
    gathered_.resize(at);
    direct_ = gathered_;
  }

  std::span<std::uint8_t> Bytes() const { return direct_; }

  // Hands the bytes the drive sent back to the caller's pieces.
  void Scatter() const {
    // A plain buffer already holds the data, since the drive wrote into it directly.
    if (header_.iovec_count == 0) return;
    std::size_t at = 0;
    for (const sg_iovec_t& piece : Pieces()) {
      const std::size_t length = std::min(piece.iov_len, gathered_.size() - at);
      std::memcpy(piece.iov_base, gathered_.data() + at, length);
      at += length;
    }
  }

 private:
  std::span<const sg_iovec_t> Pieces() const {
    return {static_cast<const sg_iovec_t*>(header_.dxferp), header_.iovec_count};
  }

  const sg_io_hdr& header_;
  std::vector<std::uint8_t> gathered_;
  std::span<std::uint8_t> direct_;
};

}  // namespace

int SgDrive::SgIo(sg_io_hdr& header) {
  if (header.interface_id != 'S') return -EINVAL;
  // Checked before DataBuffer is made, so a gathered copy stays within 512 KiB.
  if (header.dxfer_len > kMaxTransferBytes) return -EIO;
  DataDirection direction = DataDirection::kNone;
  // Without data the direction is not looked at and stays kNone.
  if (header.dxfer_len > 0) {
    switch (header.dxfer_direction) {
      case SG_DXFER_TO_DEV:
        direction = DataDirection::kOut;
        break;
      case SG_DXFER_FROM_DEV:
      case SG_DXFER_TO_FROM_DEV:
        direction = DataDirection::kIn;
        break;
      default:
        return -EINVAL;
    }
    if (header.dxferp == nullptr) return -EFAULT;
  }
  if (header.cmd_len < kShortestCdb) return -EMSGSIZE;
  if (header.cmd_len > kLongestCdb) return -EINVAL;
  if (header.cmdp == nullptr) return -EFAULT;

  const std::span<const std::uint8_t> cdb(header.cmdp, header.cmd_len);
  const DataBuffer data(header, direction == DataDirection::kOut);
  const auto start = std::chrono::steady_clock::now();

  // Every refusal has returned by now with the header unchanged. From here on the ioctl itself
  // succeeds, and a failed command shows only in these fields.
  header.status = 0;
  header.masked_status = 0;
  header.msg_status = 0;
  header.host_status = 0;
  header.driver_status = 0;
  header.sb_len_wr = 0;
  // Counts everything as not transferred, which stays true for a command that hangs; a finished
  // one overwrites it below.
  header.resid = static_cast<int>(header.dxfer_len);
  if (hangOpcode_ && cdb[0] == *hangOpcode_) {
    // The command never finishes: the host gives up on it when its time is over.
    std::uint32_t timeOutMs = header.timeout != 0 ? header.timeout : timeoutMs_.load();
    if (timeOutMs == 0) timeOutMs = kDefaultTimeOutMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeOutMs, kMinimumTimeOutMs)));
    header.host_status = kDidTimeOut;
  } else {
    const CommandResult result = recorder_->Execute({cdb, direction, data.Bytes()});
    if (result.timedOut) header.host_status = kDidTimeOut;
    if (direction == DataDirection::kIn) data.Scatter();
    header.status = static_cast<std::uint8_t>(result.status);
    // The older form of the status lacks its lowest bit: CHECK CONDITION, 0x02, becomes 0x01.
    header.masked_status = static_cast<std::uint8_t>(header.status >> 1);
    header.resid = static_cast<int>(result.residual);
    if (result.status == ScsiStatus::kCheckCondition && !result.noSense) {
      header.driver_status = kDriverSense;
      // Fixed format: eight bytes and the additional length.
      const std::size_t senseLength = std::min<std::size_t>(result.sense.size(), 8u + result.sense[7]);
      const std::size_t copied =
          header.sbp == nullptr ? 0 : std::min<std::size_t>(header.mx_sb_len, senseLength);
      if (copied > 0) std::memcpy(header.sbp, result.sense.data(), copied);
      header.sb_len_wr = static_cast<unsigned char>(copied);
    }
  }
  // One flag for callers that test only info: it is set when the status, the host or the driver
  // has something to report.
  header.info =
      (header.masked_status != 0 || header.host_status != 0 || header.driver_status != 0) ? SG_INFO_CHECK : 0;
  header.duration = static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
  return 0;
}

}  // namespace corvane::vr
