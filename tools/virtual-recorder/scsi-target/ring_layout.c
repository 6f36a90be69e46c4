/* Checks ring_layout.h against the kernel's own header. */
#include <linux/target_core_user.h>
#include <stddef.h>

#include "ring_layout.h"

_Static_assert(TCMU_MAILBOX_VERSION == kTcmuMailboxVersion, "mailbox version");
_Static_assert(offsetof(struct tcmu_mailbox, flags) == kTcmuMailboxFlags, "mailbox flags");
_Static_assert(offsetof(struct tcmu_mailbox, cmdr_off) == kTcmuMailboxRingOffset, "ring offset");
_Static_assert(offsetof(struct tcmu_mailbox, cmdr_size) == kTcmuMailboxRingSize, "ring size");
_Static_assert(offsetof(struct tcmu_mailbox, cmd_head) == kTcmuMailboxHead, "head");
_Static_assert(offsetof(struct tcmu_mailbox, cmd_tail) == kTcmuMailboxTail, "tail");
_Static_assert(sizeof(struct tcmu_mailbox) == kTcmuMailboxLength, "mailbox length");
_Static_assert(TCMU_MAILBOX_FLAG_CAP_READ_LEN == kTcmuCapReadLength, "read length capability");

_Static_assert(offsetof(struct tcmu_cmd_entry_hdr, len_op) == kTcmuEntryLengthAndOp, "length and kind");
_Static_assert(offsetof(struct tcmu_cmd_entry_hdr, uflags) == kTcmuEntryUserFlags, "user flags");
_Static_assert(sizeof(struct tcmu_cmd_entry_hdr) == kTcmuEntryHeaderLength, "header length");
_Static_assert(TCMU_OP_MASK == kTcmuKindMask && TCMU_OP_ALIGN_SIZE == kTcmuEntryAlignment, "kind bits");
_Static_assert((int)TCMU_OP_PAD == kTcmuKindPad && (int)TCMU_OP_CMD == kTcmuKindCommand && (int)TCMU_OP_TMR == kTcmuKindTaskManagement,
               "kinds");
_Static_assert(TCMU_UFLAG_UNKNOWN_OP == kTcmuUserFlagUnknownKind && TCMU_UFLAG_READ_LEN == kTcmuUserFlagReadLength,
               "user flag bits");

_Static_assert(offsetof(struct tcmu_cmd_entry, req.iov_cnt) == kTcmuRequestIovCount, "iov count");
_Static_assert(offsetof(struct tcmu_cmd_entry, req.iov_bidi_cnt) == kTcmuRequestBidiIovCount, "bidi iov count");
_Static_assert(offsetof(struct tcmu_cmd_entry, req.cdb_off) == kTcmuRequestCdbOffset, "cdb offset");
_Static_assert(offsetof(struct tcmu_cmd_entry, req.iov) == kTcmuRequestIov, "iovecs");
_Static_assert(sizeof(struct iovec) == kTcmuIovLength && offsetof(struct iovec, iov_len) == kTcmuIovLengthField,
               "iovec");
_Static_assert(sizeof(struct tcmu_cmd_entry) == kTcmuEntryMinimumLength, "entry length");

_Static_assert(offsetof(struct tcmu_cmd_entry, rsp.scsi_status) == kTcmuResponseStatus, "status");
_Static_assert(offsetof(struct tcmu_cmd_entry, rsp.read_len) == kTcmuResponseReadLength, "read length");
_Static_assert(offsetof(struct tcmu_cmd_entry, rsp.sense_buffer) == kTcmuResponseSense, "sense");
_Static_assert(TCMU_SENSE_BUFFERSIZE == kTcmuSenseLength, "sense length");
