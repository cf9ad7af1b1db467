// Template part of wire.hpp.
#pragma once

namespace providers::fuyao {

namespace detail {
// The container's stamp: none for absent or null; an error text for any other non-integer.
util::Result<std::optional<std::int64_t>> read_container_stamp(const nlohmann::json& data);
}  // namespace detail

template <typename Row>
util::Result<ItemsContainer<Row>> read_items(
    const nlohmann::json& data, const std::function<util::Result<Row>(const nlohmann::json&)>& read_row) {
  if (!data.is_object()) return util::make_error("expected an object for `data`");
  auto stamp = detail::read_container_stamp(data);
  if (!stamp) return util::make_error(stamp.error());
  ItemsContainer<Row> container;
  container.timestamp = *stamp;
  const auto items = data.find("item");
  if (items == data.end()) return container;
  if (!items->is_array()) return util::make_error("expected an array for `item`");
  container.item.reserve(items->size());
  for (const auto& element : *items) {
    auto row = read_row(element);
    if (!row) return util::make_error(row.error());
    container.item.push_back(std::move(*row));
  }
  return container;
}

}  // namespace providers::fuyao
