/*!
 * harbour.js 2.4
 * (c) 2026 Harbour contributors, MIT licence
 */

// Toggles the navigation menu on small screens.
function toggleMenu ( button , menu ) {
	var open = menu.getAttribute( "data-open" ) === "true" ;
	menu.setAttribute( "data-open" , open ? "false" : "true" ) ;
	button.setAttribute( "aria-expanded" , String( !open ) ) ;
}

/*
 * Loads the feed; the URL keeps its "//" because of its scheme.
 */
function loadFeed ( done ) {
	var url = "https://api.example.org/feed.json" ;
	var request = new XMLHttpRequest( ) ;
	request.onload = function ( ) {
		if ( request.status >= 200 && request.status < 300 ) {
			done( JSON.parse( request.responseText ) ) ;
		}
	} ;
	request.open( "GET" , url ) ;
	request.send( ) ;
}
