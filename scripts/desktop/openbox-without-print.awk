# Copies an openbox rc.xml without the <keybind> blocks for Print (with any modifiers), so the
# key stays free for the programs on the desktop; nested key chains inside such a block go too.
skipping == 0 && /<keybind[^>]*key="([A-Za-z0-9]+-)*Print"/ {
  skipping = 1
  depth = 0
}
skipping {
  line = $0
  depth += gsub(/<keybind[ >]/, "&", line) - gsub(/<keybind[^>]*\/>/, "&", line)
  depth -= gsub(/<\/keybind>/, "&", line)
  if (depth <= 0)
    skipping = 0
  next
}
{ print }
