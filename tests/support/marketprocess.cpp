#include "tests/support/marketprocess.h"

#include <cstdlib>

namespace {

TChildSpec MarketSpec(const std::string& program, const std::vector<std::string>& args) {
    TChildSpec spec;
    spec.Argv.push_back(program);
    spec.Argv.insert(spec.Argv.end(), args.begin(), args.end());
    spec.Stdout = spec.Stderr = TChildOutput::Pipe();
    return spec;
}

}  // namespace

TMarketProcess::TMarketProcess(const std::string& program, const std::vector<std::string>& args,
                               int timeoutMs)
    : child_(MarketSpec(program, args)) {
    if (const auto line = child_.ReadLine(TChildStream::Stdout, timeoutMs)) {
        firstLine_ = *line;
        const long port = std::strtol(firstLine_.c_str(), nullptr, 10);
        port_ = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
    }
}
