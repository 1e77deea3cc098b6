// Version and output flags of every plug-in. The build reads these two lines
// to write the PiPL, so global setup and the PiPL can never disagree.
#pragma once

#define KES_MY_VERSION 0x00080600 /* version 1.0, bug-fix 0, release stage, build 0 */
#define KES_OUT_FLAGS 0x04008454  /* see the PF_OutFlag_* values in host_api.h */
