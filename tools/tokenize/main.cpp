#include <karvelo/command.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A closed pipe shows as EPIPE from write, which ends the run in order.
    karvelo::command::prepareStandardStreams();
    return karvelo::command::run(std::vector<std::string>(argv + 1, argv + argc));
}
