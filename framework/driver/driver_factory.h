// The device layer's driver factory, called by PixMain on every create-driver
// message. Each driver module (and each test program) defines it once.
// Raises PIX_ERR_OUT_OF_MEMORY when the driver cannot be made.
#pragma once

class SDKDriverBaseC;

SDKDriverBaseC *SDKCreateDriver();
