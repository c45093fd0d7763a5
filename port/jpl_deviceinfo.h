// Device information: the device-info registry values turned into properties, the typed readers
// that widgets and fonts use, and the connection manager's use-pre-destination-network flag.
#pragma once

#include <windows.h>

// Reads the device-info registry values (HKEY_LOCAL_MACHINE, "SOFTWARE\Apps\Quendrix Java\Device
// Info\" and its Font\ and Java Font\ subkeys) in a fixed order and sets their "deviceinfo."
// properties. A value that is missing, unreadable or not convertible byte for byte sets nothing.
void jpl_deviceinfo_load();

// A heap copy (free with std::free) of a REG_SZ value as 8-bit text in the device's code page, or
// null when the value is missing, unreadable, longer than the largest buffer tried (512,000
// UTF-16 units with the terminator), or holds a character without a single-byte form.
char* jpl_deviceinfo_readRegistryString(HKEY root, LPCWSTR keyPath, LPCWSTR valueName);

// Typed readers. Each reads its property as atoi does (leading blanks and a sign, then digits);
// a missing or empty value, or one outside the accepted set, gives the default.
int jpl_deviceinfo_supportSoftKey();  // "deviceinfo.supportsoftkey": any, negative gives 0; default 0
int jpl_deviceinfo_fontSize();        // "deviceinfo.font.size": 10 to 72; default 14
int jpl_deviceinfo_fontStyle();       // "deviceinfo.font.style": 0, 1, 2, 4; default 0
int jpl_deviceinfo_fontFace();        // "deviceinfo.font.face": 0, 32, 64; default 0
// By MIDP font size: 8 (SIZE_SMALL) "deviceinfo.javafont.sizesmall", 16 (SIZE_LARGE)
// "deviceinfo.javafont.sizelarge", any other "deviceinfo.javafont.sizemedium"; 1 to 72, default 13.
int jpl_deviceinfo_javaFontSize(int midpSize);
// 0 when "deviceinfo.defaultbrowser" is exactly "Opera", else 1.
int jpl_deviceinfo_useIexplore();

// The use-pre-destination-network flag (0 at start): which of "deviceinfo.predestnetguid" and
// "deviceinfo.destnetguid" the connection manager connects through. VM thread only.
int jpl_deviceinfo_getUsePreDestNet();
void jpl_deviceinfo_setUsePreDestNet(int use);
