# Classifies the pixels of an ImageMagick "%c histogram" listing of a frame:
# prints "total black grey green warm yellow" pixel counts (grey: snow and
# trails; green: fir trees; warm: red predators and yellow herbivores;
# yellow: the clock).
{
  n = $1 + 0
  c = $2; gsub(/[()]/, "", c); split(c, v, ",")
  r = v[1] + 0; g = v[2] + 0; b = v[3] + 0
  mx = r; if (g > mx) mx = g; if (b > mx) mx = b
  mn = r; if (g < mn) mn = g; if (b < mn) mn = b
  total += n
  if (mx < 16) black += n
  else if (mx - mn <= 12 && mx >= 48) grey += n
  if (g > r + 40 && g > b + 40) green += n
  if (r > b + 60 && r > 90 && (r > g + 60 || (g > b + 60 && r >= g - 40))) warm += n
  if (r > 150 && g > 150 && b < 90) yellow += n
}
END { printf "%d %d %d %d %d %d\n", total, black, grey, green, warm, yellow }
