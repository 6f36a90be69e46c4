# Sourced by scenario.sh after the USB route: the virtual recorder attached as a SCSI target inside
# the guest (a target_core_user backstore whose command ring the recorder serves through uio,
# exported by the loopback fabric tcm_loop), which the kernel's sr driver takes: the cases both
# routes share (burn_cases.sh).

echo "== SCSI target route: the virtual recorder behind target_core_user and tcm_loop, through sr"
scsi_target_started=$SECONDS
burn_cases scsi-target
echo "   USB route only: the command that never finishes (the ring answers in order; the recorder answers it TASK ABORTED here)"
echo "   SCSI target route took $((SECONDS - scsi_target_started)) s"
