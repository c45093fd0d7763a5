// Included through <windows.h>.
#pragma once
