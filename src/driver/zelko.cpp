// The entry routine of zelko: the settings, then one job.
#include "base/util.h"
#include "driver/config.h"
#include "driver/driver.h"
#include "search/thread.h"

int main(int argc, char** argv) {
  zelko::StartProcess();
  zelko::parseFlags(argc, argv);
  int status = 0;
  // Tree walks recurse to the depth of the tree; give them room.
  zelko::RunOnBigStack([&] { status = zelko::RunDriver(); });
  zelko::exitProcess(status);
}
