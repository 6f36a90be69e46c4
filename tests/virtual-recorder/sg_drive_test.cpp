// The SG device's ioctls as the kernel answers them for an sr drive: SG_IO's refusals and its
// answer fields, the address and version ioctls, and the CD-ROM ioctls.
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "sg/sg_drive.h"
#include "support/temp_folder.h"

namespace corvane::vr::test {
namespace {

// Each test calls Make first, since drive_ is empty until then. The last argument of Ioctl is the
// number of openers: 1 in nearly all calls here, 2 where an eject has to be refused.
class SgDriveTest : public ::testing::Test {
 protected:
  // Make may be called again within a test to change the medium or the configuration. The new
  // recorder is constructed on the same folder while the previous drive still exists; the old one
  // goes when drive_ is assigned.
  void Make(MediumType medium = MediumType::kCdR, DriveConfig config = {},
            std::optional<std::uint8_t> hangOpcode = std::nullopt) {
    auto recorder = std::make_unique<VirtualRecorder>(config, folder_.Path() / "drive");
    recorder->InsertMedium(medium);
    // Host 12, channel 1, target 3 and LUN 0 all differ, so fields packed in the wrong order would
    // show in the address ioctls.
    drive_ = std::make_unique<SgDrive>(std::move(recorder), SgDrive::Address{12, 1, 3, 0}, hangOpcode);
  }

  // An SG_IO header as sg3_utils fills one.
  sg_io_hdr_t Header(std::vector<std::uint8_t>& cdb, int direction, std::vector<std::uint8_t>& data) {
    // Zeroed first, so that fields not set below, such as iovec_count and flags, start at 0. The
    // header only borrows cdb, data and sense_: all three must outlive the ioctl, and cdb and data
    // must not be resized in between.
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_direction = direction;
    header.cmd_len = static_cast<unsigned char>(cdb.size());
    header.cmdp = cdb.data();
    header.dxfer_len = static_cast<unsigned>(data.size());
    // data() of an empty vector need not be null, so a command without data gets an explicit null
    // pointer.
    header.dxferp = data.empty() ? nullptr : data.data();
    header.mx_sb_len = static_cast<unsigned char>(sense_.size());
    header.sbp = sense_.data();
    // In milliseconds, so 20 seconds.
    header.timeout = 20000;
    return header;
  }

  corvane::test::TempFolder folder_;
  std::unique_ptr<SgDrive> drive_;
  // The 0xEE filling shows which bytes an answer wrote. At 32 bytes there is room beyond the 18
  // bytes of sense the drive returns, which leaves untouched bytes to check.
  std::vector<std::uint8_t> sense_ = std::vector<std::uint8_t>(32, 0xEE);
};

// Each case spoils one field of an INQUIRY header that is otherwise valid, so the error can come
// only from that field.
TEST_F(SgDriveTest, SgIoRefusesWhatTheKernelRefuses) {
  Make();
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(sg_io_hdr_t&);
    int error;
  };
  // The CDB lengths lie just outside the accepted range of 6 to 16 bytes. The buffers keep their
  // real size, 6 bytes of CDB and 36 of data, so the length refusals must come before anything is
  // copied.
  const Case cases[] = {
      {"interface", [](sg_io_hdr_t& h) { h.interface_id = 'Q'; }, EINVAL},
      {"too long a transfer", [](sg_io_hdr_t& h) { h.dxfer_len = SgDrive::kMaxTransferBytes + 1; }, EIO},
      {"data without a direction", [](sg_io_hdr_t& h) { h.dxfer_direction = SG_DXFER_NONE; }, EINVAL},
      {"no buffer", [](sg_io_hdr_t& h) { h.dxferp = nullptr; }, EFAULT},
      {"short CDB", [](sg_io_hdr_t& h) { h.cmd_len = 5; }, EMSGSIZE},
      {"long CDB", [](sg_io_hdr_t& h) { h.cmd_len = 17; }, EINVAL},
      {"no CDB", [](sg_io_hdr_t& h) { h.cmdp = nullptr; }, EFAULT},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> cdb = {0x12, 0, 0, 0, 36, 0};
    std::vector<std::uint8_t> data(36);
    sg_io_hdr_t header = Header(cdb, SG_DXFER_FROM_DEV, data);
    c.spoil(header);
    EXPECT_EQ(drive_->Ioctl(SG_IO, &header, 1), -c.error) << c.what;
  }
  // Here the header pointer itself is null, which has to be caught before any field is read.
  EXPECT_EQ(drive_->Ioctl(SG_IO, nullptr, 1), -EFAULT);
}

TEST_F(SgDriveTest, SgIoAnswersWithStatusSenseAndResidual) {
  Make();
  {
    // A good INQUIRY into a larger buffer: the rest is the residual.
    std::vector<std::uint8_t> cdb = {0x12, 0, 0, 0, 0xFF, 0};
    std::vector<std::uint8_t> data(255);
    sg_io_hdr_t header = Header(cdb, SG_DXFER_FROM_DEV, data);
    ASSERT_EQ(drive_->Ioctl(SG_IO, &header, 1), 0);
    EXPECT_EQ(header.status, 0);
    EXPECT_EQ(header.info & SG_INFO_OK_MASK, SG_INFO_OK);
    EXPECT_EQ(header.sb_len_wr, 0);
    // The INQUIRY asks for 255 bytes and the drive has 36, so 219 remain.
    EXPECT_EQ(header.resid, 255 - 36);
    // The vendor field starts at byte 8 of the INQUIRY data.
    EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 15), "CORVANE");
  }
  // The 18 sense bytes are written whole for a room of 32, cut to 8 for a room of 8, and left out
  // for a room of 0.
  for (const unsigned char room : {32, 8, 0}) {
    // An unknown opcode: CHECK CONDITION with fixed-format sense, cut to the room given.
    std::vector<std::uint8_t> cdb = {0xEE, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> none;
    sg_io_hdr_t header = Header(cdb, SG_DXFER_NONE, none);
    header.mx_sb_len = room;
    // Filled again on each pass: the first pass leaves 18 sense bytes behind, and the check of
    // sense_[8] in the second would otherwise find one of those instead of 0xEE.
    std::fill(sense_.begin(), sense_.end(), 0xEE);
    ASSERT_EQ(drive_->Ioctl(SG_IO, &header, 1), 0);
    EXPECT_EQ(header.status, 0x02);
    // masked_status is the SCSI status shifted right by one: 0x02 becomes 1, and the BUSY status
    // 0x08 further down becomes 4.
    EXPECT_EQ(header.masked_status, CHECK_CONDITION);
    EXPECT_EQ(header.driver_status, 0x08);  // DRIVER_SENSE
    EXPECT_EQ(header.host_status, 0);
    EXPECT_EQ(header.info & SG_INFO_OK_MASK, SG_INFO_CHECK);
    EXPECT_EQ(header.sb_len_wr, std::min<unsigned char>(room, 18));
    // Byte 0 is the format of a current error, byte 2 the sense key ILLEGAL REQUEST, and byte 12
    // the code for an invalid opcode. Byte 12 would not fit in the smaller rooms.
    if (room >= 18) {
      EXPECT_EQ(sense_[0], 0x70);
      EXPECT_EQ(sense_[2], 0x05);
      EXPECT_EQ(sense_[12], 0x20);
    }
    EXPECT_EQ(sense_[header.sb_len_wr], 0xEE) << "written past the sense length";
  }
  {
    // BUSY comes without sense data.
    drive_->Recorder().InjectBusy(1);
    std::vector<std::uint8_t> cdb = {0x00, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> none;
    sg_io_hdr_t header = Header(cdb, SG_DXFER_NONE, none);
    ASSERT_EQ(drive_->Ioctl(SG_IO, &header, 1), 0);
    EXPECT_EQ(header.status, 0x08);
    EXPECT_EQ(header.masked_status, BUSY);
    EXPECT_EQ(header.driver_status, 0);
    EXPECT_EQ(header.sb_len_wr, 0);
    // SG_INFO_CHECK is set for any status other than good, so a caller can't take it as a sign
    // that sense data exists.
    EXPECT_EQ(header.info & SG_INFO_OK_MASK, SG_INFO_CHECK);
  }
}

TEST_F(SgDriveTest, SgIoGathersAndScattersAVectorOfPieces) {
  Make();
  std::vector<std::uint8_t> first(10, 0);
  std::vector<std::uint8_t> second(40, 0);
  // The 36 bytes of the reply fill the first piece with bytes 0 to 9 and put the other 26 in the
  // second. The vendor name starts at byte 8, so it is split into "CO" and "RVANE".
  sg_iovec_t pieces[] = {{first.data(), first.size()}, {second.data(), second.size()}};
  std::vector<std::uint8_t> cdb = {0x12, 0, 0, 0, 50, 0};
  std::vector<std::uint8_t> none;
  sg_io_hdr_t header = Header(cdb, SG_DXFER_FROM_DEV, none);
  // With iovec_count set, dxferp points to the array of pieces and dxfer_len is their total. Both
  // are set by hand because Header was given an empty buffer and left them null and 0.
  header.iovec_count = 2;
  header.dxferp = pieces;
  header.dxfer_len = 50;
  ASSERT_EQ(drive_->Ioctl(SG_IO, &header, 1), 0);
  EXPECT_EQ(header.status, 0);
  EXPECT_EQ(header.resid, 50 - 36);
  EXPECT_EQ(std::string(first.begin() + 8, first.end()), "CO");
  EXPECT_EQ(std::string(second.begin(), second.begin() + 5), "RVANE");
}

TEST_F(SgDriveTest, CommandThatNeverFinishesTimesOutAfterTheKernelsShortestTime) {
  // The third argument names the opcode the drive never finishes, here READ BUFFER CAPACITY. The
  // test really waits out the seven seconds.
  Make(MediumType::kCdR, {}, 0x5C);
  std::vector<std::uint8_t> cdb = {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0};
  std::vector<std::uint8_t> data(12);
  sg_io_hdr_t header = Header(cdb, SG_DXFER_FROM_DEV, data);
  header.timeout = 100;  // raised to seven seconds, as the block layer does
  const auto start = std::chrono::steady_clock::now();
  // The ioctl itself succeeds even though the command timed out; the failure is reported only in
  // the header's fields.
  ASSERT_EQ(drive_->Ioctl(SG_IO, &header, 1), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
  EXPECT_EQ(header.host_status, 0x03);  // DID_TIME_OUT
  EXPECT_EQ(header.status, 0);
  // Nothing was transferred, so the residual is the whole buffer.
  EXPECT_EQ(header.resid, 12);
  EXPECT_GE(header.duration, 7000u);
  EXPECT_EQ(header.info & SG_INFO_OK_MASK, SG_INFO_CHECK);
}

TEST_F(SgDriveTest, AddressVersionAndQueueIoctls) {
  Make();
  std::uint32_t idLun[2] = {};
  ASSERT_EQ(drive_->Ioctl(SCSI_IOCTL_GET_IDLUN, idLun, 1), 0);
  EXPECT_EQ(idLun[0], 0x0C010003u);  // host 12, channel 1, LUN 0, target 3
  int value = 0;
  ASSERT_EQ(drive_->Ioctl(SCSI_IOCTL_GET_BUS_NUMBER, &value, 1), 0);
  EXPECT_EQ(value, 12);
  ASSERT_EQ(drive_->Ioctl(SG_GET_VERSION_NUM, &value, 1), 0);
  EXPECT_EQ(value, 30527);
  // This ioctl answers through its return value, which is why it takes no pointer. At 100 ticks a
  // second, 6000 is one minute.
  EXPECT_EQ(drive_->Ioctl(SG_GET_TIMEOUT, nullptr, 1), 6000);  // clock ticks
  value = 250;
  ASSERT_EQ(drive_->Ioctl(SG_SET_TIMEOUT, &value, 1), 0);
  EXPECT_EQ(drive_->Ioctl(SG_GET_TIMEOUT, nullptr, 1), 250);
  // A size that is too large is cut to the transfer limit, and the value read back shows it; a
  // negative one is refused instead.
  value = 1 << 30;
  ASSERT_EQ(drive_->Ioctl(SG_SET_RESERVED_SIZE, &value, 1), 0);
  ASSERT_EQ(drive_->Ioctl(SG_GET_RESERVED_SIZE, &value, 1), 0);
  EXPECT_EQ(value, static_cast<int>(SgDrive::kMaxTransferBytes));
  value = -1;
  EXPECT_EQ(drive_->Ioctl(SG_SET_RESERVED_SIZE, &value, 1), -EINVAL);
  EXPECT_EQ(drive_->Ioctl(SCSI_IOCTL_GET_IDLUN, nullptr, 1), -EFAULT);
  // Unknown requests get one of two errors: ENOTTY for this terminal ioctl, EINVAL for a number in
  // the 0x53 range that the CD-ROM ioctls use.
  EXPECT_EQ(drive_->Ioctl(0x5401 /* TCGETS */, &value, 1), -ENOTTY);
  EXPECT_EQ(drive_->Ioctl(0x53FF, &value, 1), -EINVAL);
}

TEST_F(SgDriveTest, CdromIoctlsReadAndMoveTheDrive) {
  DriveConfig cdWriter;
  // The bits are 0x01, 0x02, 0x04 and 0x10 in the order named; DVD-RAM would add 0x20.
  cdWriter.writeCapabilities = 0x17;  // CD-R, CD-RW, test write, DVD-R; no DVD-RAM
  Make(MediumType::kCdR, cdWriter);
  const int capabilities = drive_->Ioctl(CDROM_GET_CAPABILITY, nullptr, 1);
  EXPECT_NE(capabilities & CDC_CD_R, 0);
  EXPECT_NE(capabilities & CDC_DVD_R, 0);
  EXPECT_EQ(capabilities & CDC_DVD_RAM, 0);
  EXPECT_NE(capabilities & CDC_GENERIC_PACKET, 0);

  // CDROM_DRIVE_STATUS takes a slot number in place of a pointer, so the constant is cast. The
  // null pointer passed further down is therefore slot 0, not a missing argument.
  const auto current = reinterpret_cast<void*>(std::uintptr_t{CDSL_CURRENT});
  EXPECT_EQ(drive_->Ioctl(CDROM_DRIVE_STATUS, current, 1), CDS_DISC_OK);
  EXPECT_EQ(drive_->Ioctl(CDROM_DISC_STATUS, nullptr, 1), CDS_NO_INFO);  // blank: no TOC
  EXPECT_EQ(drive_->Ioctl(CDROMEJECT, nullptr, 2), -EBUSY);            // someone else has it open
  // The refused eject must have left the tray closed; with a single opener the same request now
  // opens it.
  EXPECT_EQ(drive_->Ioctl(CDROMEJECT, nullptr, 1), 0);
  EXPECT_EQ(drive_->Ioctl(CDROM_DRIVE_STATUS, current, 1), CDS_TRAY_OPEN);
  EXPECT_EQ(drive_->Ioctl(CDROMCLOSETRAY, nullptr, 1), 0);
  EXPECT_EQ(drive_->Ioctl(CDROM_DRIVE_STATUS, nullptr, 1), CDS_DISC_OK);

  Make(MediumType::kNone);
  EXPECT_EQ(drive_->Ioctl(CDROM_DRIVE_STATUS, current, 1), CDS_NO_DISC);
  EXPECT_EQ(drive_->Ioctl(CDROM_DISC_STATUS, nullptr, 1), CDS_NO_DISC);
  Make(MediumType::kCdRom);
  EXPECT_EQ(drive_->Ioctl(CDROM_DISC_STATUS, nullptr, 1), CDS_DATA_1);
}

}  // namespace
}  // namespace corvane::vr::test

namespace corvane::vr::test {
namespace {

// cd-info and other readers of the table of contents take it through these two ioctls, which sr
// answers with READ TOC.
TEST_F(SgDriveTest, TableOfContentsIoctlsAnswerAsSrDoes) {
  Make(MediumType::kCdRom);
  cdrom_tochdr header{};
  // cdth_trk0 is the first track and cdth_trk1 the last, so both are 1 on this disc with a single
  // track.
  ASSERT_EQ(drive_->Ioctl(CDROMREADTOCHDR, &header, 1), 0);
  EXPECT_EQ(header.cdth_trk0, 1);
  EXPECT_EQ(header.cdth_trk1, 1);

  cdrom_tocentry first{};
  first.cdte_track = 1;
  first.cdte_format = CDROM_LBA;
  ASSERT_EQ(drive_->Ioctl(CDROMREADTOCENTRY, &first, 1), 0);
  EXPECT_EQ(first.cdte_addr.lba, 0);
  EXPECT_EQ(first.cdte_adr, 1);
  EXPECT_EQ(first.cdte_datamode, 1) << "a data track";
  // The same start in minutes, seconds and frames: this form counts from 150 frames earlier, so
  // LBA 0 is 00:02:00 at 75 frames a second.
  first.cdte_format = CDROM_MSF;
  ASSERT_EQ(drive_->Ioctl(CDROMREADTOCENTRY, &first, 1), 0);
  EXPECT_EQ(first.cdte_addr.msf.minute, 0);
  EXPECT_EQ(first.cdte_addr.msf.second, 2);
  EXPECT_EQ(first.cdte_addr.msf.frame, 0);

  cdrom_tocentry leadOut{};
  // The lead-out is asked for by its own reserved track number and begins where the last track
  // ends, so its address is above 0.
  leadOut.cdte_track = CDROM_LEADOUT;
  leadOut.cdte_format = CDROM_LBA;
  ASSERT_EQ(drive_->Ioctl(CDROMREADTOCENTRY, &leadOut, 1), 0);
  EXPECT_GT(leadOut.cdte_addr.lba, 0);

  // Neither CDROM_LBA nor CDROM_MSF. The track is still valid, so the format alone causes the
  // refusal.
  leadOut.cdte_format = 3;
  EXPECT_EQ(drive_->Ioctl(CDROMREADTOCENTRY, &leadOut, 1), -EINVAL);
  EXPECT_EQ(drive_->Ioctl(CDROMREADTOCHDR, nullptr, 1), -EFAULT);

  Make(MediumType::kNone);
  EXPECT_EQ(drive_->Ioctl(CDROMREADTOCHDR, &header, 1), -ENOMEDIUM);
}

}  // namespace
}  // namespace corvane::vr::test
