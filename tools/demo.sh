#!/usr/bin/env bash
# The demo: the built tools against the virtual secure processor. A temporary sysroot holds the
# platform property and the SP's pty at dev/ttyMT1; tarvix-spsim answers on it.
set -euo pipefail
BUILD=${1:-build}

SYSROOT=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-demo-XXXXXX")
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$SYSROOT"
}
trap cleanup EXIT
# A stopped demo still removes its sysroot: bash runs the EXIT trap only when it exits by itself.
trap 'exit 130' INT TERM
# The LED driver's folder, as sysfs has it on a tag-2 terminal.
mkdir -p "$SYSROOT/system" "$SYSROOT/dev" "$SYSROOT/sys/bus/platform/drivers/test_led"
# Platform tag 2: the SP on UART port 3 (dev/ttyMT1) at 460800 bit/s.
printf 'ro.qmr.platform.tag=qmrpt002\nro.product.model=Q52M\n' > "$SYSROOT/system/build.prop"
export TARVIX_SYSROOT="$SYSROOT"

# Cards already in the readers: a payment card in the customer slot and another in the field, a
# Thai ID card in slot 1.
export TARVIX_SIM_CARDS=slot0=emv,slot1=thaiid,field=emv
"$BUILD/bin/tarvix-spsim" --sysroot "$SYSROOT" > "$SYSROOT/spsim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 1 100); do
  grep -q '^ready' "$SYSROOT/spsim.out" 2>/dev/null && break
  sleep 0.05
done
grep -q '^ready' "$SYSROOT/spsim.out" || { echo "tarvix-spsim did not start"; exit 1; }
echo "== virtual SP: $(head -n1 "$SYSROOT/spsim.out")"

"$BUILD/bin/tarvix" demo
echo "== tarvix info"
"$BUILD/bin/tarvix" info
echo "== tarvix beep; tarvix led 0x0F on (tag 2: LED files under the sysroot)"
"$BUILD/bin/tarvix" beep 1 200
"$BUILD/bin/tarvix" led 0x0F on
for f in led_pwr_en led1 led2 led3 led4; do
  printf '  %s=%s\n' "$f" "$(cat "$SYSROOT/sys/bus/platform/drivers/test_led/$f" 2>/dev/null || echo '?')"
done
echo "== tarvix rtc set 20300102030405; tarvix rtc get"
"$BUILD/bin/tarvix" rtc set 20300102030405
"$BUILD/bin/tarvix" rtc get
echo "== tarvix spi-test"
"$BUILD/bin/tarvix" spi-test
echo "== tarvix icc reset; tarvix icc apdu (select 1PAY.SYS.DDF01); tarvix icc off"
"$BUILD/bin/tarvix" icc reset
"$BUILD/bin/tarvix" icc apdu 00A404000E315041592E5359532E444446303100
"$BUILD/bin/tarvix" icc off
echo "== tarvix rf search; tarvix rf apdu (select 2PAY.SYS.DDF01); tarvix rf remove"
"$BUILD/bin/tarvix" rf search
"$BUILD/bin/tarvix" rf apdu 00A404000E325041592E5359532E444446303100
"$BUILD/bin/tarvix" rf remove
echo "== tarvix thaiid --slot 1"
"$BUILD/bin/tarvix" thaiid --slot 1
echo "== tarvix keys load-master / load-work (test keys), tarvix pin (PIN 1234 keyed on the virtual keypad)"
"$BUILD/bin/tarvix" keys load-master 1 0123456789ABCDEFFEDCBA9876543210
# The PIN, MAC and data keys enciphered under that master key.
"$BUILD/bin/tarvix" keys load-work 1 0988B74AD3BE646978CB827313F316ED 1A4D672DCA6CB3351FD1B02B237AF9AE \
  4230EF1CB268495515EA33B82BC66ACF
"$BUILD/bin/tarvix" pin --pan 5555555551234567 --format 0
echo "== tarvix keys load-dukpt; tarvix pin --dukpt (the X9.24 test key)"
"$BUILD/bin/tarvix" keys load-dukpt 2 6AC292FAA1315B4D858AB3A3D7D5933A FFFF9876543210E00000
"$BUILD/bin/tarvix" pin --dukpt --index 2 --pan 4012345678909
echo "== tarvix mac 1 1 --text 'Now is the time for all ' (ISO 9797-1 algorithm 3: A1C72E74...)"
"$BUILD/bin/tarvix" mac 1 1 --text 'Now is the time for all '
echo "== tarvix swipe (a virtual card through the stripe head; the PAN masked)"
"$BUILD/bin/tarvix" swipe
echo "== tarvix mpos --amount 12345 (the SP's own card session with the card in slot 0)"
"$BUILD/bin/tarvix" mpos --amount 12345
echo "== tarvix ble info"
"$BUILD/bin/tarvix" ble info
echo "== tarvix firmware update (a 5000-byte image: four blocks of 1024 and one of 904)"
head -c 5000 /dev/urandom > "$SYSROOT/firmware.bin"
"$BUILD/bin/tarvix" firmware update "$SYSROOT/firmware.bin"
echo

# A receipt on the virtual printer and the customer's screens; the pages and screens the SP wrote are
# kept in $BUILD/demo/ (the sysroot goes when the demo ends).
ASSETS="$(cd "$(dirname "$0")" && pwd)/assets"
echo "== tarvix print: a receipt (text, a bitmap logo, a QR code, a cut)"
"$BUILD/bin/tarvix" print --align centre --size 2 text "TARVIX DEMO SHOP"
"$BUILD/bin/tarvix" print bitmap "$ASSETS/logo.png"
"$BUILD/bin/tarvix" print --align left --size 1 text "Coffee                      3.50"
"$BUILD/bin/tarvix" print text "Croissant                   8.50"
"$BUILD/bin/tarvix" print --size 2 text "TOTAL            12.00"
"$BUILD/bin/tarvix" print --align centre --size 1 text "Scan for your e-receipt"
"$BUILD/bin/tarvix" print qr "https://pay.example/r/0001?amount=12.00"
"$BUILD/bin/tarvix" print feed 48
"$BUILD/bin/tarvix" print cut
"$BUILD/bin/tarvix" printer status
echo "== tarvix display amount 12.00; tarvix display qr; tarvix display idle"
"$BUILD/bin/tarvix" display amount 12.00
"$BUILD/bin/tarvix" display qr "https://pay.example/p/0001?amount=12.00"
"$BUILD/bin/tarvix" display idle
rm -rf "$BUILD/demo"
mkdir -p "$BUILD/demo"
cp -r "$SYSROOT/printer" "$SYSROOT/display" "$BUILD/demo/"
echo "   the receipt: $BUILD/demo/printer/$(ls "$BUILD/demo/printer" | tail -n1)"
echo "   the screens: $BUILD/demo/display/ ($(ls "$BUILD/demo/display" | tr '\n' ' '))"
echo

# Memory cards: the SP restarts with other cards in place; the Mifare card keeps its memory in
# $TARVIX_SYSROOT/cards/ between the two runs.
restart_sp() {
  kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true
  rm -f "$SYSROOT/spsim.out"
  TARVIX_SIM_CARDS=$1 "$BUILD/bin/tarvix-spsim" --sysroot "$SYSROOT" > "$SYSROOT/spsim.out" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 1 100); do grep -q '^ready' "$SYSROOT/spsim.out" 2>/dev/null && break; sleep 0.05; done
}
echo "== tarvix mifare write 4 / read 4 / value 5 (a Mifare Classic 1K in the field)"
restart_sp field=mifare1k:demo-mifare
"$BUILD/bin/tarvix" mifare write 4 00112233445566778899AABBCCDDEEFF --key A:FFFFFFFFFFFF
"$BUILD/bin/tarvix" mifare write 5 640000009BFFFFFF6400000005FA05FA  # the value 100
"$BUILD/bin/tarvix" mifare value 5 dec 30
echo "   (the SP restarts; the card's memory was kept)"
restart_sp field=mifare1k:demo-mifare
"$BUILD/bin/tarvix" mifare read 4
"$BUILD/bin/tarvix" mifare value 5
"$BUILD/bin/tarvix" mifare read 4 --key A:000000000000 || echo "   (a wrong key is refused)"
echo "== tarvix ntag write 4 / read 4 5 (an NTAG215)"
restart_sp field=ntag215
"$BUILD/bin/tarvix" ntag write 4 CAFEBABE
"$BUILD/bin/tarvix" ntag read 4 5
echo "== tarvix emv (an EMV card signed by a fresh key chain: selection to offline data authentication)"
restart_sp slot0=emv-dda
"$BUILD/bin/tarvix" emv
echo
echo "== tarvix pay (a whole payment: offline approval with the PIN verified by the card)"
restart_sp slot0=emv-pay:pay_offline
"$BUILD/bin/tarvix" pay --amount 8.00 --pin 1234
echo "== tarvix pay (online: the simulator's issuer checks the ARQC, answers with an ARPC and a PIN unblock script)"
restart_sp slot0=emv-pay:pay_scripts
"$BUILD/bin/tarvix" pay --amount 25.00 --pin 1234 --online approve --script unblock --receipt
echo

echo "== tarvix tap (a contactless qPBOC card: the card approves in GPO, fDDA confirms: offline approval)"
restart_sp field=emv-tap:ppse_qpboc
"$BUILD/bin/tarvix" tap --amount 10.00
echo "== tarvix tap (a card whose first listed application asks for an online authorisation)"
restart_sp field=emv-tap:ppse_ties
"$BUILD/bin/tarvix" tap --amount 30.00
echo

# A card in a PC/SC reader instead of the terminal's slot: a private pcscd (in a mount namespace of its
# own, its /run a folder of the sysroot) with a vpcd reader, the simulator's card in it answering as a
# T=0 card, and the tool paying with --reader and no SP at all.
echo "== tarvix readers; tarvix pay --reader 0 (a virtual card in a PC/SC reader, through a private pcscd)"
VPCD_DRIVER=$(ls /usr/lib/pcsc/drivers/serial/libifdvpcd.so /usr/lib/*/pcsc/drivers/serial/libifdvpcd.so 2>/dev/null | head -n1 || true)
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v pcscd >/dev/null || [ -z "$VPCD_DRIVER" ]; then
  echo "   (skipped: a private pcscd needs root, unshare, pcscd and vsmartcard-vpcd)"
else
  # Two free ports in a row: the driver listens on one per reader.
  PORT=0
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && ! (exec 3<>"/dev/tcp/127.0.0.1/$((p + 1))") 2>/dev/null; then
      PORT=$p
      break
    fi
  done
  mkdir -p "$SYSROOT/pcsc/conf" "$SYSROOT/pcsc/run" "$SYSROOT/pcsc/keys"
  printf 'FRIENDLYNAME "Virtual PCD"\nDEVICENAME /dev/null:%s\nLIBPATH %s\nCHANNELID %s\n' "$PORT" "$VPCD_DRIVER" "$PORT" \
    > "$SYSROOT/pcsc/conf/vpcd"
  export BUILD SYSROOT PORT
  unshare -m bash -c '
    PD="" VC=""
    trap "kill \$VC \$PD 2>/dev/null; wait" EXIT
    trap "exit 143" INT TERM
    mount --bind "$SYSROOT/pcsc/run" /run && mkdir -p /run/pcscd || exit 1
    pcscd -f -c "$SYSROOT/pcsc/conf" > "$SYSROOT/pcsc/pcscd.log" 2>&1 &
    PD=$!
    export PCSCLITE_CSOCK_NAME="$SYSROOT/pcsc/run/pcscd/pcscd.comm"
    TARVIX_SYSROOT="$SYSROOT/pcsc/keys" "$BUILD/bin/tarvix-vcard" --vpcd "127.0.0.1:$PORT" \
      --card emv-pay:pay_offline --t0 64 --6c > "$SYSROOT/pcsc/vcard.out" 2>&1 &
    VC=$!
    for _ in $(seq 1 100); do
      env -u TARVIX_SYSROOT "$BUILD/bin/tarvix" readers 2>/dev/null | grep -q "00 00: card" && break
      sleep 0.05
    done
    env -u TARVIX_SYSROOT "$BUILD/bin/tarvix" readers
    env -u TARVIX_SYSROOT "$BUILD/bin/tarvix" pay --reader 0 --amount 8.00 --pin 1234 --capk "$SYSROOT/pcsc/keys/emv-capk"
  ' || echo "   (the PC/SC payment did not complete)"
fi
echo

echo "== tarvix desfire: an application with a file on a DESFire card, written and read back"
restart_sp field=desfire:demo-desfire
DF_KEY=aes:0:00000000000000000000000000000000
"$BUILD/bin/tarvix" desfire create 010203
"$BUILD/bin/tarvix" desfire create 010203 1 16
"$BUILD/bin/tarvix" desfire apps
"$BUILD/bin/tarvix" desfire write 010203 1 0 48656C6C6F --key "$DF_KEY"
"$BUILD/bin/tarvix" desfire read 010203 1 0 5 --key "$DF_KEY"
"$BUILD/bin/tarvix" desfire read 010203 1 0 5 || echo "   (without the application key the file stays closed)"
echo
echo "== tarvix memcard: an SLE4442 in slot 1, written with its code and read back"
restart_sp slot1=sle4442
"$BUILD/bin/tarvix" memcard --type sle4442 --slot 1 write 64 CAFE || echo "   (writing needs the code)"
"$BUILD/bin/tarvix" memcard --type sle4442 --slot 1 write 64 CAFE --code FFFFFF
"$BUILD/bin/tarvix" memcard --type sle4442 --slot 1 read 64 2
"$BUILD/bin/tarvix" memcard --type sle4442 --slot 1 verify 123456 || echo "   (a wrong code uses one of three tries)"
echo

# The native quick-starts of examples/ (C99 on the public headers), as a developer runs them.
echo "== native example examples/device.c (init, versions, a card reset and one APDU)"
restart_sp slot0=emv
"$BUILD/bin/tarvix-example-device"
echo "== native example examples/pay.c (EmvCoreInit, one application and CA key, EmvTrans with the offline PIN)"
restart_sp slot0=emv-pay:pay_offline
"$BUILD/bin/tarvix-example-pay" 8.00
echo

# The example Java app on the same virtual terminal, initialised by sdkSysInit on the UART platform.
echo "== Java example app (com.pos.example.DeviceInfo)"
java -Djava.library.path="$BUILD/lib" -cp "$BUILD/java/tarvix-sdk.jar" com.pos.example.DeviceInfo

# The Java payment example: a payment card in the slot, then a contactless card in the field (each SP start
# leaves that card's CA key for the app); the answers to its questions come from stdin (confirm the card,
# PIN 1234).
echo "== Java payment example (com.pos.example.Pay): the card in the slot, then a tap"
restart_sp slot0=emv-pay:pay_offline
printf 'y\n1234\n' | java -Djava.library.path="$BUILD/lib" -cp "$BUILD/java/tarvix-sdk.jar" com.pos.example.Pay contact 8.00 ||
  echo "   (payment not completed)"
restart_sp field=emv-pay:ppse_qpboc
printf '' | java -Djava.library.path="$BUILD/lib" -cp "$BUILD/java/tarvix-sdk.jar" com.pos.example.Pay contactless 5.00 ||
  echo "   (payment not completed)"
