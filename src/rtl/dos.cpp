#include "rtl/dos.h"

#include "rtl/system.h"

namespace rtl {

bool FindFirst(std::string_view name, uint16_t attributes, SearchRec& found) {
  for (size_t i = 0; i < name.size(); ++i) {
    SetMem(kTransfer.seg, uint16_t(kTransfer.off + i), uint8_t(name[i]));
  }
  SetMem(kTransfer.seg, uint16_t(kTransfer.off + name.size()), 0);
  pc::Registers r;
  r.ax = 0x4E00;
  r.cx = attributes;
  r.ds = kTransfer.seg;
  r.dx = kTransfer.off;
  MsDos(r);
  if (r.carry()) return false;
  r.ax = 0x2F00;  // where the DTA is
  MsDos(r);
  for (size_t i = 0; i < found.size(); ++i) found[i] = Mem(r.es, uint16_t(r.bx + i));
  return true;
}

}  // namespace rtl
