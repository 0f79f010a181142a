// For the Windows tests under wine: makes a file and runs a program with
// names that the Unix side can't spell. Wine turns a Unix command line into
// UTF-16 by the locale and never makes a lone surrogate, which a Windows
// name may hold; between two Windows programs the UTF-16 goes as it is.
//   wide_run make NAME TEXT     makes the new file NAME holding TEXT and a
//                               newline; exit status 0 if it was made, else 1
//   wide_run run PROGRAM ARG... runs PROGRAM with the ARGs; its exit status
// In NAME and every ARG, \uXXXX stands for the UTF-16 unit XXXX.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring unescaped(const wchar_t* s) {
  std::wstring out;
  for (; *s; ++s) {
    if (s[0] == L'\\' && s[1] == L'u' && std::wcslen(s) >= 6) {
      out += static_cast<wchar_t>(std::wcstoul(std::wstring(s + 2, 4).c_str(), nullptr, 16));
      s += 5;
    } else {
      out += *s;
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring cmd = argc > 1 ? argv[1] : L"";
  if (cmd == L"make" && argc == 4) {
    int fd = _wopen(unescaped(argv[2]).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
    if (fd < 0) return 1;
    std::wstring text = argv[3];
    std::string bytes(text.begin(), text.end());  // ASCII
    bytes += '\n';
    bool ok = _write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
              static_cast<int>(bytes.size());
    return _close(fd) == 0 && ok ? 0 : 1;
  }
  if (cmd == L"run" && argc > 2) {
    std::vector<std::wstring> args;
    for (int i = 2; i < argc; ++i) args.push_back(unescaped(argv[i]));
    std::vector<const wchar_t*> ptrs;
    for (const std::wstring& a : args) ptrs.push_back(a.c_str());
    ptrs.push_back(nullptr);
    return static_cast<int>(_wspawnv(_P_WAIT, ptrs[0], ptrs.data()));
  }
  return 2;
}
