// libFuzzer target: any bytes as a file for the reader.  Reads them through
// the back ends and the model checks, binds both generations and walks
// everything the API can reach, so a description that loads must also be
// safe to query.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ReaderCore.h"
#include "kvx/kvx.h"
#include "legacy/kvx/kvx.h"

namespace {

constexpr int kMaxWalk = 4096;  // bounds the walk over huge descriptions

// Locals and sub-loops may be shared (a DAG): the walk visits at most this
// many symbols and loops per input.
int g_visits_left = 0;

void walk_loop(kvx::Ckvx_file_info* file, kvx_loop loop, int depth) {
  if (--g_visits_left < 0) return;
  kvx::loop_info info = {};
  file->get_loop_info(loop, info);
  kvx::address_type low = 0, high = 0;
  for (std::uint32_t r = 0; r < info.num_ranges && r < kMaxWalk; ++r)
    file->get_loop_range(loop, static_cast<int>(r), low, high);
  if (depth > 64) return;
  for (int s = 0; s < file->get_num_sub_loops(loop) && s < kMaxWalk; ++s)
    walk_loop(file, file->get_sub_loop(loop, s), depth + 1);
}

void walk_symbol(kvx::Ckvx_file_info* file, kvx::Ckvx_type_package* types, kvx_sym symbol, int depth) {
  if (--g_visits_left < 0) return;
  file->get_sym_name(symbol);
  types->get_display_name(file->get_sym_type(symbol), true);
  for (int j = 0; j < file->get_num_locations(symbol) && j < kMaxWalk; ++j) {
    kvx::Ckvx_location* where = file->get_location(symbol, j);
    if (where && where->get_address_inf()) where->get_address_inf()->get_address();
    if (where && where->get_offset_inf()) where->get_offset_inf()->get_register();
  }
  int line = 0, column = 0, further = 0;
  kvx::address_type address = 0;
  const char* name = nullptr;
  for (int j = 0; j < file->get_num_lnnos(symbol) && j < kMaxWalk; ++j)
    file->get_lnno(symbol, j, line, address, column, name, further);
  for (int j = 0; j < file->func_get_num_toplevel_loops(symbol) && j < kMaxWalk; ++j)
    walk_loop(file, file->func_get_toplevel_loop(symbol, j), 0);
  for (int j = 0; j < file->get_num_frame_ranges(symbol) && j < kMaxWalk; ++j) file->get_frame_range(symbol, j);
  if (depth > 64) return;
  for (int j = 0; j < file->get_num_local_syms(symbol) && j < kMaxWalk; ++j)
    walk_symbol(file, types, file->get_local_sym(symbol, j), depth + 1);
}

void walk_types(kvx::Ckvx_type_package* types) {
  // The file's own types first: the walk makes pointer and qualified types
  // of its own, which it must not walk in turn (each would make the next).
  std::uint64_t end = 0x20000001u;
  while (end < 0x20000001u + kMaxWalk && types->get_type_kind(end) != tpk_none) ++end;
  for (std::uint64_t handle = 0x20000001u; handle < end; ++handle) {
    types->get_display_name(handle, false);
    types->get_display_name(handle, true);
    types->strip_type(handle);
    types->is_int(handle);
    types->is_const(handle);
    types->map_type_a(handle);
    types->map_type_e(handle);
    const char* name = nullptr;
    kvx_type member = 0;
    int offset = 0, access = 0, bits = 0, vtbl = 0;
    bool bitfield = false, further = false, has_vtbl = false;
    for (int i = 0; i < kMaxWalk && types->get_mdata(handle, i, name, member, offset, access, bitfield, further,
                                                     bits, has_vtbl, vtbl);
         ++i) {
    }
  }
  for (int code = 0; code < 21; ++code) types->get_type_by_code(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_visits_left = 20000;
  objscope::ReaderCore core;
  std::shared_ptr<const objscope::FileImage> image =
      objscope::FileImage::hold(std::vector<unsigned char>(data, data + size));
  objscope::LoadedFile* loaded =
      core.read_image(objscope::ImageView{image, image->data(), image->size()}, "fuzz", nullptr);
  if (!loaded) return 0;
  core.bind(*loaded, objscope::Generation::kLegacy);
  auto* file = static_cast<kvx::Ckvx_file_info*>(core.bind(*loaded, objscope::Generation::kCurrent)->file_info());
  auto* types = static_cast<kvx::Ckvx_type_package*>(core.current()->type_package());
  walk_types(types);
  for (int i = 0; i < file->get_num_global_syms() && i < kMaxWalk; ++i) {
    walk_symbol(file, types, file->get_global_sym(i), 0);
    file->get_sym_by_name_index(i);
    file->get_symbol_by_address_index(i);
  }
  file->find_closest_function(0x1000);
  kvx_sym found = 0;
  file->find_func_by_name("main", found);
  for (int i = 0; i < file->get_num_sections() && i < kMaxWalk; ++i) {
    kvx::Ckvx_section_info* section = file->get_section(i);
    unsigned char buffer[16];
    if (section->get_data_loader()) section->get_data_loader()->load(0, buffer, 16);
    for (int r = 0; r < section->get_num_relocs() && r < kMaxWalk; ++r) section->get_reloc(r);
  }
  if (kvx::Ckvx_build_attributes* attributes = file->get_build_attributes()) {
    kvx::Ckvx_build_attributes::ABI_attribute_parameter_info info;
    for (int v = 0; v < attributes->get_num_vendors() && v < kMaxWalk; ++v) {
      auto* parsed = attributes->parse_ABI_vendor(attributes->get_vendor(v), info);
      for (int i = 0; parsed && i < parsed->get_num_vectors(); ++i) parsed->get_vector(i)->find_attribute(5);
    }
  }
  return 0;
}
