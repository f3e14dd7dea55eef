#pragma once
// Document events: what the engine hands a printer's configuration library around the calls of a
// printer DC, through its export "DrvDocumentEvent".
#include "winplat/wingdi.h"

constexpr int DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr int DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr int DOCUMENTEVENT_RESETDCPRE = 3;
constexpr int DOCUMENTEVENT_RESETDCPOST = 4;
constexpr int DOCUMENTEVENT_STARTDOC = 5;
constexpr int DOCUMENTEVENT_STARTDOCPRE = 5;
constexpr int DOCUMENTEVENT_STARTPAGE = 6;
constexpr int DOCUMENTEVENT_ENDPAGE = 7;
constexpr int DOCUMENTEVENT_ENDDOC = 8;
constexpr int DOCUMENTEVENT_ENDDOCPRE = 8;
constexpr int DOCUMENTEVENT_ABORTDOC = 9;
constexpr int DOCUMENTEVENT_DELETEDC = 10;
constexpr int DOCUMENTEVENT_ESCAPE = 11;
constexpr int DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr int DOCUMENTEVENT_STARTDOCPOST = 13;

constexpr int DOCUMENTEVENT_SUCCESS = 1;
constexpr int DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr int DOCUMENTEVENT_FAILURE = -1;

// Input of DOCUMENTEVENT_CREATEDCPRE.
struct DOCEVENT_CREATEDC {
  LPCWSTR pszDriver;
  LPCWSTR pszDevice;
  DEVMODEW* pdm;
  BOOL bIC;
};

// What the engine passes with each event:
//   CREATEDCPRE   in: DOCEVENT_CREATEDC*; out: DEVMODEW** (a DEVMODE of the library's to enable with, or null)
//   CREATEDCPOST  in: DEVMODEW** (the one answered at CREATEDCPRE, which the library frees)
//   RESETDCPRE    in: DEVMODEW* (the program's); out: DEVMODEW** as at CREATEDCPRE
//   RESETDCPOST   in: DEVMODEW** as at CREATEDCPOST
//   STARTDOC      in: DOCINFOW*
//   STARTDOCPOST  in: DWORD* (the job id)
//   the others    nothing
using PFN_DrvDocumentEvent = int (*)(HANDLE printer, HDC dc, int event, ULONG inputSize, PVOID input,
                                     ULONG outputSize, PVOID output);
