# Sourced by bench/realworld.sh, bench/plot.sh and bench/check_speed.sh:
# popular npm packages that
# ship a readable (not minified) build, pinned, so that both scripts work on
# the same real files. Frameworks, utility libraries, CSS frameworks and
# icon sets.
# shellcheck disable=SC2034
packages=(
  jquery@3.7.1 lodash@4.17.21 underscore@1.13.7 backbone@1.6.0 moment@2.30.1
  vue@3.4.38 react@18.3.1 react-dom@18.3.1 d3@7.9.0 axios@1.7.7 handlebars@4.7.8
  leaflet@1.9.4 chart.js@4.4.4 alpinejs@3.14.1 three@0.168.0
  bootstrap@5.3.3 bulma@1.0.2 foundation-sites@6.8.1 purecss@3.0.0
  animate.css@4.1.1 normalize.css@8.0.1
  @fortawesome/fontawesome-free@6.6.0 font-awesome@4.7.0 bootstrap-icons@1.11.3
)

# The readable builds, below node_modules/: what realworld.sh minifies and
# check_speed.sh reads.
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
