#include "command.h"
#include "platform.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A closed pipe shows as EPIPE from write, which ends the run in order.
    karvelo::tokenize::platform::prepareStandardStreams();
    return karvelo::tokenize::runCommand(std::vector<std::string>(argv + 1, argv + argc));
}
