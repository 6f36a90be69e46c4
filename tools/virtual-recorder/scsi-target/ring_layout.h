/* The layout of target_core_user's shared region that the command ring relies on, as offsets
 * and values for C++ (the kernel's header, <linux/target_core_user.h>, is C only: its inline
 * helpers do not compile as C++). ring_layout.c checks each against that header. */
#ifndef CORVANE_VR_TCMU_RING_LAYOUT_H
#define CORVANE_VR_TCMU_RING_LAYOUT_H

enum {
  kTcmuMailboxVersion = 2,
  kTcmuMailboxFlags = 2,  /* u16 */
  kTcmuMailboxRingOffset = 4,
  kTcmuMailboxRingSize = 8,
  kTcmuMailboxHead = 12,
  kTcmuMailboxTail = 64,
  kTcmuMailboxLength = 128,
  kTcmuCapReadLength = 1 << 1,

  kTcmuEntryLengthAndOp = 0, /* u32: the length, a multiple of 8, with the kind in its low 3 bits */
  kTcmuEntryUserFlags = 7,
  kTcmuEntryHeaderLength = 8,
  kTcmuKindMask = 7,
  kTcmuEntryAlignment = 8,
  kTcmuKindPad = 0,
  kTcmuKindCommand = 1,
  kTcmuKindTaskManagement = 2,
  kTcmuUserFlagUnknownKind = 0x1,
  kTcmuUserFlagReadLength = 0x2,

  kTcmuRequestIovCount = 8,
  kTcmuRequestBidiIovCount = 12,
  kTcmuRequestCdbOffset = 24, /* u64, from the region's start */
  kTcmuRequestIov = 48,       /* struct iovec[]: u64 offset from the region's start, u64 length */
  kTcmuIovLength = 16,
  kTcmuIovLengthField = 8,
  kTcmuEntryMinimumLength = 112, /* the whole entry, request or response */

  kTcmuResponseStatus = 8,
  kTcmuResponseReadLength = 12,
  kTcmuResponseSense = 16,
  kTcmuSenseLength = 96
};

#endif
