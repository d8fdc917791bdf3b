# Sourced by bench/realworld.sh and bench/check_speed.sh: what they install
# from npm and which of its files they read.

# The checkers: parser-based tools, pinned.
checkers=(esbuild@0.24.0 lightningcss@1.27.0 acorn@8.12.1)

# Popular packages that ship a readable build, pinned: frameworks, utility
# libraries, CSS frameworks and icon sets.
packages=(
  jquery@3.7.1 lodash@4.17.21 underscore@1.13.7 backbone@1.6.0 moment@2.30.1
  vue@3.4.38 react@18.3.1 react-dom@18.3.1 d3@7.9.0 axios@1.7.7 handlebars@4.7.8
  leaflet@1.9.4 chart.js@4.4.4 alpinejs@3.14.1 three@0.168.0
  bootstrap@5.3.3 bulma@1.0.2 foundation-sites@6.8.1 purecss@3.0.0
  animate.css@4.1.1 normalize.css@8.0.1
  @fortawesome/fontawesome-free@6.6.0 font-awesome@4.7.0 bootstrap-icons@1.11.3
)

# The readable builds to minify, below node_modules/.
files=(
  jquery/dist/jquery.js lodash/lodash.js underscore/underscore.js backbone/backbone.js
  moment/moment.js vue/dist/vue.global.js react/umd/react.development.js
  react-dom/umd/react-dom.development.js d3/dist/d3.js axios/dist/axios.js
  handlebars/dist/handlebars.js leaflet/dist/leaflet-src.js chart.js/dist/chart.js
  alpinejs/dist/cdn.js three/build/three.module.js bootstrap/dist/js/bootstrap.js
  foundation-sites/dist/js/foundation.js @fortawesome/fontawesome-free/js/all.js
  bootstrap/dist/css/bootstrap.css bulma/css/bulma.css foundation-sites/dist/css/foundation.css
  purecss/build/pure.css animate.css/animate.css normalize.css/normalize.css
  leaflet/dist/leaflet.css @fortawesome/fontawesome-free/css/all.css
  font-awesome/css/font-awesome.css bootstrap-icons/font/bootstrap-icons.css
)
