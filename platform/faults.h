// Test builds only (ZV_IO_FAULTS): the file system's calls made to fail on purpose, so every error
// path of a program or a tool can be tested without mocks. Every open and write of a file, the
// output door's included, passes the hooks.
#ifndef ZAVRIKON_FAULTS_H
#define ZAVRIKON_FAULTS_H

#ifdef ZV_IO_FAULTS
#include <string>

namespace plat {

// The nth open or write from now (1 = the next) fails with `err`; 0 turns the fault off.
void io_fail_open(int nth, int err);
void io_fail_write(int nth, int err);
// Whether a fault set by either call has happened since, and the path of the open it refused
// (empty for a write), so a test can tell which file a failure hit.
bool io_fault_fired();
const std::string& io_fault_path();

}  // namespace plat
#endif

#endif
