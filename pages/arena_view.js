// The robot on the arena's picture, moved by each pose that comes. The path
// is a bright line on a pale halo: it shows on a dark floor line as on the
// light floor.
function arenaView(svg) {
  const robot = svg.querySelector('#robot');
  const path = svg.querySelector('#path');
  const halo = path.cloneNode(false);
  halo.id = 'path-halo';
  halo.setAttribute('stroke', '#ffffff');
  halo.setAttribute('stroke-width', '24');
  halo.setAttribute('stroke-opacity', '0.9');
  path.setAttribute('stroke', '#ff1f8f');
  path.setAttribute('stroke-width', '12');
  path.before(halo);
  const maxPoints = 20000;
  return {
    // pose: {x, y, heading} in millimetres and degrees, as both feeds give it.
    show(pose) {
      const x = pose.x.toFixed(1), y = pose.y.toFixed(1);
      if (robot) robot.setAttribute('transform', 'translate(' + x + ' ' + y + ') rotate(' + pose.heading.toFixed(1) + ')');
      let points = path.getAttribute('points').split(' ').filter((p) => p);
      if (points[points.length - 1] !== x + ',' + y) {
        points.push(x + ',' + y);
        if (points.length > maxPoints) points = points.slice(points.length / 2);
        path.setAttribute('points', points.join(' '));
        halo.setAttribute('points', points.join(' '));
      }
      document.body.dataset.x = x;
      document.body.dataset.y = y;
      document.body.dataset.heading = pose.heading.toFixed(1);
    },
  };
}
