#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "drive/disc_record.h"
#include "drive/log_pane.h"
#include "drive/track_information.h"
#include "drive/write_method.h"
#include "drive/write_parameters_page.h"
#include "transport/adapter_inquiry_request.h"
#include "transport/scsi_request.h"

namespace corvane {

class DeviceAccess;
class TDriveJobClaim;
class TEraseThread;
class TSCSIDevice;

using TOnDebugMsg = std::function<void(TSCSIDevice& Sender, const std::string& Message, std::uint8_t mType)>;
using TDeviceChangedEvent = std::function<void(TSCSIDevice& Sender)>;
// WithError: the erase was refused, stopped, or not seen to finish.
using TEraseDoneEvent = std::function<void(TSCSIDevice& Sender, bool WithError)>;

// Message types carried with each log line.
inline constexpr std::uint8_t kLogResult = 0;
inline constexpr std::uint8_t kLogProgress = 1;
inline constexpr std::uint8_t kLogFailure = 4;

// CapabilityFlags bits that other parts act on.
inline constexpr std::uint16_t kCapabilityTestWrite = 0x0100;
inline constexpr std::uint16_t kCapabilityUnderrunProtection = 0x1000;

// One recorder: the selected drive, its commands and the log path every component writes through.
// Methods are spread over files named after what they hold (command_core.cpp, identity.cpp, ...).
// One thread at a time may issue commands on an object.
class TSCSIDevice {
 public:
  // No drive: HostAdapter, Target and Lun all hold this.
  static constexpr std::uint8_t kNoDrive = 254;
  // ExecuteCommand's answers: handed to the transport, or not sent at all.
  static constexpr std::uint8_t kCommandSent = 1;
  static constexpr std::uint8_t kCommandNotSent = 226;
  // No command waits less, whatever its caller asks.
  static constexpr std::int32_t kMinimumTimeOutMs = 10000;
  // What a flush or a close may take without the immediate bit, at 1x with a full buffer.
  static constexpr std::int32_t kClosingTimeOutMs = 300000;
  // How long a timed-out command's abort may take before its slot is given up for good.
  static constexpr std::uint32_t kAbortWaitMs = 2000;
  // What QueryDiskInfo answers when the transport knows no drive number.
  static constexpr std::uint8_t kNoDiskInfo = 128;

  // Starts with no drive selected; scans the drives at once when a transport is already loaded.
  TSCSIDevice();
  virtual ~TSCSIDevice();
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  // ---- Log path ----

  // Appends the line to the log pane, then hands it to OnDebugMessage. Any thread.
  void DebugMessage(const std::string& message, std::uint8_t type) const;

  LogPane* DebugWindow() const;
  void SetDebugWindow(LogPane* pane);

  // The log pane is going away: forget it if it is ours. Returns once no line is being appended
  // to it, so the caller may destroy it right after.
  void LogPaneRemoved(const LogPane* pane);

  bool DoDebug() const { return doDebug_; }
  void SetDoDebug(bool value) { doDebug_ = value; }

  TOnDebugMsg OnDebugMessage;

  // ---- Command execution ----

  std::uint8_t HostAdapter() const { return hostAdapter_; }
  std::uint8_t Target() const { return target_; }
  std::uint8_t Lun() const { return lun_; }
  // Keeps the selected drive from other programs for the job of the claim (the transport's
  // exclusive claim); false, with kDriveInUseText in the log, when another program has it.
  bool KeepDriveForJob(TDriveJobClaim& claim);
  // Keeps the system from sleeping for the job of the claim (`why` names the job to the user);
  // the job goes on without, with one line in the log, when the system will not hold sleep off.
  void KeepAwakeForJob(TDriveJobClaim& claim, const std::string& why);
  // Addresses the commands that follow; kNoDrive in all three means none.
  void SetAddress(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);

  // Sends the request to the selected drive and waits for it; the outcome is the request's Status
  // (1 is success). Answers kCommandNotSent, leaving the request alone, without a transport or a drive.
  std::uint8_t ExecuteCommand(TScsiRequest& request, std::int32_t timeOutMs);

  // Sees every request as it goes to the transport, with the time-out its wrapper asked for.
  std::function<void(const TScsiRequest& request, std::int32_t timeOutMs)> OnCommandIssued;

  // What the last command left behind when it failed; cleared by the next command.
  const std::string& LastCommandError() const { return lastCommandError_; }
  const std::array<std::uint8_t, 33>& LastSense() const { return lastSense_; }
  bool TargetBusy() const { return targetBusy_; }
  // Bytes of the last command's data that were not transferred, where the adapter counts them
  // (0 otherwise). A command that sent data and left some behind has failed.
  std::uint32_t LastResidual() const { return lastResidual_; }
  // The last command was given up on, by the transport or by us, for taking too long.
  bool LastCommandTimedOut() const { return timedOut_; }

  // Text of a request's transport, host adapter and target status. Sets TargetBusy for a busy target.
  std::string StatusText(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus);
  // Sets LastCommandError, LastSense and TargetBusy from a failed request.
  void DescribeFailure(const TScsiRequest& request);
  void AppendAscText(const TScsiRequest& request);

  // ---- Discovery and identity ----

  // Selects a transport (the built-in pass-through one when preferred) and scans its drives.
  bool InitializeASPI(bool preferEmulation);
  void InquireAdapter(std::uint8_t adapter);
  void ScanDevices();
  // INQUIRY of the addressed target into InquiryData.
  bool Inquiry();
  // The selected drive's device ("/dev/sr0"); empty when none is known.
  std::string GetDriveLetter();
  std::uint8_t QueryDiskInfo(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
  // Makes the drive of a DriveList entry the selected drive; on failure none is selected.
  void SelectDevice(const std::string& entry);
  // Rereads capabilities and identity; false when the INQUIRY failed (InquiryData then unchanged).
  bool RefreshIdentity();

  std::int8_t AdapterCount() const { return adapterCount_; }
  const TAdapterInquiryRequest& AdapterInquiry() const { return adapterInquiry_; }
  const std::array<std::uint8_t, 131>& InquiryData() const { return inquiryData_; }
  const std::vector<std::string>& DriveList() const { return driveList_; }
  const std::string& SelectedEntry() const { return selectedEntry_; }
  bool QuirkDvrModel() const { return quirkDvrModel_; }
  bool QuirkLinkSizeValid() const { return quirkLinkSizeValid_; }
  // Program-wide: set by the last successful selection of any drive object.
  static bool QuirkSlowReady();
  static bool CloseImmediate();

  // Where GetDriveLetter looks for devices; the system's unless replaced. Must outlive the object.
  void UseDeviceAccess(DeviceAccess& devices) { devices_ = &devices; }

  TDeviceChangedEvent OnDeviceChange;

  // ---- Capabilities and speeds ----

  bool ModeSense(std::uint8_t pageCode, std::span<std::uint8_t> destination, bool defaults,
                 std::uint32_t allocationLength, std::uint32_t clearLength);
  // MODE SELECT (10) of the whole list, page format.
  bool ModeSelect(std::span<const std::uint8_t> parameterList);
  bool HasVendorPage30();
  bool ReadCapabilities();
  std::uint16_t MaxWriteSpeedX();
  std::uint16_t MaxReadSpeedX();
  std::uint16_t CurrentWriteSpeedX();
  // Speeds are factors; 0 asks for the fastest.
  bool SetCdSpeed(std::uint16_t readFactor, std::uint16_t writeFactor);

  // Page 2Ah as last read, its 16-bit speed and size fields in host order.
  const std::array<std::uint8_t, 22>& CapabilitiesPage() const { return capabilitiesPage_; }
  std::uint16_t CapabilityFlags() const { return capabilityFlags_; }
  std::uint16_t DeviceMaxWriteSpeed() const { return deviceMaxWriteSpeed_; }
  std::uint16_t DeviceMaxReadSpeed() const { return deviceMaxReadSpeed_; }
  // Polled by the window while the write thread refreshes them.
  std::uint32_t DeviceBufferSize() const { return deviceBufferSize_.load(); }
  void SetDeviceBufferSize(std::uint32_t value) { deviceBufferSize_.store(value); }
  std::uint32_t DeviceFreeBufferSize() const { return deviceFreeBufferSize_.load(); }
  void SetDeviceFreeBufferSize(std::uint32_t value) { deviceFreeBufferSize_.store(value); }
  std::uint16_t ReadSpeed() const { return readSpeed_; }
  void SetReadSpeed(std::uint16_t value) { readSpeed_ = value; }
  std::uint16_t WriteSpeed() const { return writeSpeed_; }
  // Sends the speed to the drive and keeps it, whatever the drive says.
  void SetWriteSpeed(std::uint16_t value);
  // The distinct write speeds (factors) the drive settles on when asked for each factor from
  // MaxWriteSpeedX down to 1, fastest first; empty when the capabilities cannot be read. The
  // drive's speed and WriteSpeed are put back as they were.
  std::vector<std::uint16_t> AcceptedWriteSpeedsX();

  // ---- Disc and media status ----

  bool ReadDiscInformation(std::span<std::uint8_t> buffer);
  bool UpdateDiscInformation();
  bool ReadTrackInformation(std::uint8_t number);
  bool ReadTocPmaAtip(std::uint8_t format, std::span<std::uint8_t> buffer, bool msf, std::uint8_t number,
                      std::uint8_t control);
  // READ SUB-CHANNEL with the Q data: format 02h the media catalog number, 03h a track's ISRC.
  bool ReadSubChannel(std::uint8_t format, std::uint8_t track, std::span<std::uint8_t> buffer);
  bool ReadFormatCapacities(std::uint32_t& blocks, std::uint32_t& blockLength);
  bool GetConfiguration(std::uint8_t rt, std::uint8_t startingFeature, std::span<std::uint8_t> buffer);
  // Whether the drive writes R-W sub-channel in the lead-in of a session at once (CD-TEXT): the
  // R-W bit of its CD mastering feature (002Eh).
  bool WritesCdText();
  // GET CONFIGURATION's current profile; 0 without a medium or without the command.
  std::uint16_t CurrentProfile();
  // A DiscTypeNames index; the caller stores it with SetDiscType.
  std::uint16_t DetectDiscType();
  bool IsDiscErasable();

  const std::array<std::uint8_t, 56>& DiscInformation() const { return discInformation_; }
  const TTrackInformation& TrackInformation() const { return trackInformation_; }
  const std::array<std::uint8_t, 26>& AtipData() const { return atipData_; }
  const std::array<std::uint8_t, 114>& ConfigurationData() const { return configurationData_; }
  TDisc& Disc() { return disc_; }

  // ---- Writing and media control ----

  bool TestUnitReady(std::int32_t timeOutMs);
  bool RequestSense(std::span<std::uint8_t> buffer);
  bool PreventAllowRemoval(bool allow);
  bool StartStopUnit(bool eject);
  bool RewindUnit();
  bool SendOpcInformation();
  bool SendCueSheet(std::span<const std::uint8_t> sheet);
  bool WriteBlocks(std::int32_t lba, std::uint16_t blocks, const std::uint8_t* buffer, std::uint32_t bytes);
  bool SynchronizeCache(std::int32_t timeOutMs, bool immediate);
  bool ReadBufferCapacity(std::uint32_t& size, std::uint32_t& free);
  bool CloseTrackSession(bool closeTrack, bool immediate);
  bool Blank(bool quick);
  bool FormatUnit(const std::array<std::uint8_t, 16>& parameterList);
  // READ CD of CD-DA sectors: `blocks` raw 2352-byte sectors from `lba` into `destination`,
  // which must hold them all.
  bool ReadCD(std::int32_t lba, std::uint32_t blocks, std::span<std::uint8_t> destination);

  // Puts page 05h in the resting state, or the DVD state for DVD-R and DVD-RW discs.
  bool ResetWriteParameters(bool testWrite, bool underrun, std::uint16_t type);
  bool ProbeWriteMethod(TWriteMethod method);
  void ProbeWriteMethods();
  // Bit 0 wmDAO, bit 1 wmSAO, bit 2 wmTAO: the methods the drive accepted.
  std::uint8_t SupportedWriteMethods() const { return supportedWriteMethods_; }
  // Waits for the drive to finish a long operation; the budget counts planned sleeps. False as
  // soon as `stop` (asked before every sleep) answers true.
  bool WaitUntilReady(std::int32_t budgetMs, std::int32_t intervalMs, const std::function<bool()>& stop = {});
  // What the drive says of its readiness, into ReadySenseData, after the TEST UNIT READY just
  // sent: the sense data that command brought (Linux hands it over with the failed command and
  // a REQUEST SENSE then finds none), else the answer of a REQUEST SENSE. Byte 12 reads 04h (not
  // ready) when the sense reports a current error (F0h) and when the drive answered neither.
  void ReadReadySense();

  const TWriteParametersPage& WriteParametersPage() const { return writeParametersPage_; }
  std::array<std::uint8_t, 40>& ReadySenseData() { return readySenseData_; }

  // Read by ResetWriteParameters; the burner publishes it as a setting.
  bool FinalizeDisc() const { return finalizeDisc_; }
  void SetFinalizeDisc(bool value) { finalizeDisc_ = value; }

  // ---- Erasing ----

  // Starts a blank (CD, DVD-RW) or a format (DVD-RAM, DVD+RW) that the drive carries out by
  // itself, and a thread that waits for it and raises OnEraseDone. False when the drive did not
  // become ready (no event) or refused the command (OnEraseDone with an error), or while
  // another burn or erase runs.
  bool EraseDisc(bool Quick);
  // Ends the waiting of a running erase early; the drive goes on erasing. Any thread.
  void AbortErase();

  // True while an erase runs on its own thread; the window polls it.
  bool Erasing() const { return erasing_.load(); }

  // Raised once per erase that was started or refused by the drive, on the erase thread or on
  // EraseDisc's caller. The handler may destroy the device on the erase thread: the thread then
  // ends on its own, touching nothing of it.
  TEraseDoneEvent OnEraseDone;

 protected:
  void SetErasing(bool value) { erasing_.store(value); }

  // The frame of every page 05h edit: reads the page into `page`, edits it, sends it back.
  // `acceptOffset7` also finds a page that starts at byte 7 of the reply.
  bool RewriteWriteParameters(TWriteParametersPage& page, bool acceptOffset7,
                              const std::function<void(TWriteParametersPage&)>& edit);

  // Stops a running erase's waiting and waits for its thread.
  void StopErase();

 private:
  friend class TEraseThread;

  // Lets go of the thread of an erase that has finished.
  void ReapEraseThread();
  void RaiseEraseDone(bool withError);

  // A cleared request for this drive: event notification plus the direction and the CDB.
  static TScsiRequest NewRequest(std::uint8_t directionFlags, std::initializer_list<std::uint8_t> cdb);
  bool Succeeds(TScsiRequest& request, std::int32_t timeOutMs);
  void AppendDriveListEntry(std::uint8_t deviceType);
  std::uint8_t LocateCapabilitiesPage(std::uint8_t fallback) const;
  // CapabilityFlags from the page in CapabilitiesPage; may ask for the vendor page 30h.
  std::uint16_t CapabilityFlagsOfPage();

  // Held while a line is appended, so that a pane is never removed under a worker's feet.
  mutable std::mutex debugWindowLock_;
  LogPane* debugWindow_ = nullptr;
  bool doDebug_ = false;

  std::uint8_t hostAdapter_ = kNoDrive;
  std::uint8_t target_ = kNoDrive;
  std::uint8_t lun_ = kNoDrive;
  // The addressed drive's INQUIRY version is below 3 (SCSI-2 and older): its CDBs carry the LUN.
  bool lunInCdb_ = false;
  std::string lastCommandError_;
  std::array<std::uint8_t, 33> lastSense_{};
  bool targetBusy_ = false;
  std::uint32_t lastResidual_ = 0;
  std::bitset<256> residualAdapters_;  // adapters whose inquiry offers residual counts
  bool timedOut_ = false;

  std::int8_t adapterCount_ = 0;
  TAdapterInquiryRequest adapterInquiry_;
  std::array<std::uint8_t, 131> inquiryData_{};
  std::vector<std::string> driveList_;
  std::string selectedEntry_;
  bool quirkDvrModel_ = false;
  bool quirkLinkSizeValid_ = false;
  DeviceAccess* devices_;

  std::array<std::uint8_t, 512> modeBuffer_{};
  std::array<std::uint8_t, 256> capabilitiesBuffer_{};
  std::array<std::uint8_t, 22> capabilitiesPage_{};
  std::uint16_t capabilityFlags_ = 0;
  std::uint16_t deviceMaxWriteSpeed_ = 0;
  std::uint16_t deviceMaxReadSpeed_ = 0;
  std::atomic<std::uint32_t> deviceBufferSize_{0};
  std::atomic<std::uint32_t> deviceFreeBufferSize_{0};
  std::uint16_t readSpeed_ = 0;
  std::uint16_t writeSpeed_ = 0;

  std::array<std::uint8_t, 56> discInformation_{};
  TTrackInformation trackInformation_{};
  std::array<std::uint8_t, 26> atipData_{};
  std::array<std::uint8_t, 114> configurationData_{};
  TDisc disc_{};

  TWriteParametersPage writeParametersPage_{};
  std::uint8_t supportedWriteMethods_ = 0;
  std::array<std::uint8_t, 40> readySenseData_{};
  bool finalizeDisc_ = false;
  std::atomic<bool> erasing_{false};
  std::mutex eraseThreadLock_;  // AbortErase may come from any thread
  std::unique_ptr<TEraseThread> eraseThread_;
};

}  // namespace corvane
