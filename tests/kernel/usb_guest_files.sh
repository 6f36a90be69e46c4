# Sourced by run.sh while it builds the initramfs ($tree): what the burns to the recorder on the
# USB and SCSI target routes need in the guest (/vr) and the checksums of the images they must leave.
#
#   /vr/track.wav       four seconds (300 sectors) of noise as CD audio
#   /vr/track.cue       a cue sheet of that file: WAVE, whose byte order no program can read
#                       otherwise (cdrdao and wodim take a BINARY file's samples as big-endian,
#                       cdrskin and Corvane as little-endian)
#   /vr/NAME.conf       the recorder's settings for each case (ROUTE-CASE); its disc in
#                       /vr/NAME/disc.img

mkdir -p "$tree/vr"
track_sectors=300
head -c $((track_sectors * 2352)) /dev/urandom >"$work/track.pcm"

le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
{
  pcm_bytes=$((track_sectors * 2352))
  printf RIFF; le32 $((36 + pcm_bytes)); printf 'WAVEfmt '; le32 16
  le16 1; le16 2; le32 44100; le32 176400; le16 4; le16 16
  printf data; le32 "$pcm_bytes"
  cat "$work/track.pcm"
} >"$tree/vr/track.wav"
printf 'FILE "track.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$tree/vr/track.cue"

# What each method records of one audio track: its pregap then its sectors, from address -150
# (session at once sends the lead-in's pregap as well, track at once starts the track's at 0).
expected_image_sum() {  # LEADING_SECTORS
  { head -c $(($1 * 2352)) /dev/zero; cat "$work/track.pcm"; } | sha256sum | cut -d' ' -f1
}
sao_image_sum=$(expected_image_sum 300)
tao_image_sum=$(expected_image_sum 150)
# The cue sheet's track has no pregap of its own: only the 150 sectors before address 0.
cue_image_sum=$(expected_image_sum 150)

recorder_settings() {  # NAME MEDIUM [FAULT LINES...]
  local name=$1 medium=$2
  shift 2
  {
    echo "[drive]"
    echo "folder = /vr/$name"
    echo "product = VIRTUAL RECORDER"
    echo "write_capabilities = 0x17"
    echo "medium = $medium"
    printf '%s\n' "$@"
  } >"$tree/vr/$name.conf"
}
# The cases both routes share (burn_cases.sh), one settings file each per route.
for route in usb scsi-target; do
  recorder_settings "$route-sao" cd-r
  recorder_settings "$route-user" cd-r
  recorder_settings "$route-tao" cd-rw
  recorder_settings "$route-busy" cd-r "busy = 0x2A, 5, 1500"
  recorder_settings "$route-medium-error" cd-r "medium_error = 200"
  recorder_settings "$route-removed" cd-r "remove_medium = 0x2A, 4"
done
recorder_settings usb-hang cd-r "hang_opcode = 0x5C"
for judge in corvane cdrdao cdrskin wodim; do recorder_settings "usb-cue-$judge" cd-r; done
# Two drives at once: targets 0 and 1 of one file, each a gadget of its own.
recorder_settings usb-two-0 cd-r
recorder_settings usb-two-1 cd-r
cat "$tree/vr/usb-two-0.conf" "$tree/vr/usb-two-1.conf" >"$tree/vr/usb-two.conf"
