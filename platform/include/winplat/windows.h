#pragma once
// Every Windows service of the platform in one include, for driver code that would include the
// system's windows header on Windows.
#include "winplat/crt.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/forms.h"
#include "winplat/modules.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"
#include "winplat/sync.h"
#include "winplat/sysinfo.h"
#include "winplat/types.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/winnls.h"
#include "winplat/window.h"
#include "winplat/compstui.h"
