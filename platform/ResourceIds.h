// Resource numbers shared by the resource script and the code. Plain
// #defines so that the resource compiler can read them too.
#pragma once

#define KESTRELVIN_IDI_PRODUCT 1
#define KESTRELVIN_IDB_PRODUCT 101
