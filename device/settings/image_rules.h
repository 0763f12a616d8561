// The update rules of the colour mode and of the feeder's image settings:
// format, dither, colour detection, text enhancement, orientation and
// direction, brightness, contrast and deskew.
#pragma once

#include <windows.h>

class DadTagDriverC;
class SDKTagBaseC;
struct IUnitDriver;

LONG DadSamplesPerPixelRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadBitsPerSampleRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadColourDetectionPullRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadDitherRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadDataOrientationRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadAutoDirectionRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadDetectPageTypeRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadTextEnhanceRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadBrightnessRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadContrastRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadBrightnessUIRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadContrastUIRule(DadTagDriverC &d, SDKTagBaseC *sender);
LONG DadDeskewUIRule(DadTagDriverC &d, SDKTagBaseC *sender);

// Text enhancement kind 3 rather than 4: the feeder's kind list has 3
// first, or neither; a failed read answers true.
bool PreferTextEnhanceKind3(IUnitDriver *feeder);
