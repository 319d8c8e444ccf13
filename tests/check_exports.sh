#!/usr/bin/env bash
# Fails when a library exports a defined symbol that is not one of the system's
# names: sdk*/Java_*/process*Ret and the named globals and functions below.
set -euo pipefail
allowed='^(sdk|Java_|_g|g[A-Z]|process[A-Za-z]*SpRet$|sys|JNI_On|Emv|EMV|Entry_|QPboc_|Paypass|_cl_|_[A-Z]|mp_|NN_|shs_|AES_|MathMac|des|Des|Tdes|SingleDes|TripleDes|File|Scp03|DeriveKeys$|KDF$|CMAC$|WrapAPDU$|UnwrapResp$|getScp03Status$|open|close|check|get|set|send|release|Blue|Load|Device|ssdk|uart|desKey$|Get|Bluetooth|Usb|proThread|Check|Clear|Truncate|All|NoConstruct|Build|Dol|build|Read|Crc|crc|Lrc|base64|Base64|Md5|MD5|Sha|SHA|MacDes$|s_DesInit$|MathCRC(16|32)$|rsapublicfunc$|rsaprivatefunc$|Save(AppList|Capk|RevocationList|BlackList)RecFile$|Delete(AppListRec|CapkRec|RevocationList|BlackListRec)File$|Find(AppList|Capk)Rec$|Update(AppListRecFile|CapkFileRec|AidParam|CapkParam|RevocationList)$)'
status=0
for lib in "$@"; do
  bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E "$allowed" || true)
  if [ -n "$bad" ]; then
    echo "$lib exports names that are not the system's:"
    echo "$bad"
    status=1
  fi
  cxx=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -E '^_Z' || true)
  if [ -n "$cxx" ]; then
    echo "$lib exports C++ symbols:"; echo "$cxx"; status=1
  fi
done
exit $status
